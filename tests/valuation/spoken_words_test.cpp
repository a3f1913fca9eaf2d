// Marks on words of the demo course spoken by espeak-ng: a model voice and a learner's voice
// saying the same word, or the word with its vowel replaced, handed over as the program does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "demo/tools/espeak_words.h"
#include "scoring.h"
#include "settings.h"
#include "spectra.h"
#include "speech.h"
#include "valuation/test_wave.h"

namespace {

std::vector<double> Samples(const SpokenWord& word, std::size_t silence_before, std::size_t silence_after) {
  std::vector<double> out(silence_before, 0.0);
  out.insert(out.end(), word.Samples.begin(), word.Samples.end());
  out.resize(out.size() + silence_after, 0.0);
  return out;
}

// The mark of the model's phoneme `index` in a recording at `rate` whose word starts at
// `start_ms`; what the library measured for it into `result` when asked. The shift is checked to
// `shift_within_ms` of the word's start.
int MarkIn(const SpokenWord& model, const std::vector<double>& user_samples, int rate, double start_ms,
           std::size_t index, valuation::SegmentResult* result = nullptr, double shift_within_ms = 60.0,
           double* warp = nullptr) {
  const valuation::Settings settings;
  const std::vector<double> model_samples = Samples(model, 0, 0);
  const TestWave model_sound(model_samples, model.Rate, false), user_sound(user_samples, rate, false);
  valuation::Session session;
  double shift = 0.0;
  EXPECT_TRUE(valuation::Prepare(model_sound.Data(), user_sound.Data(), settings, session, shift)) << session.message;
  EXPECT_NEAR(shift, start_ms, shift_within_ms);
  const SpokenPhoneme& p = model.Phonemes.at(index);
  auto cut = [](const std::vector<double>& s, double at_rate, double from_ms, double length_ms) {
    const auto first = static_cast<std::size_t>(std::max(0.0, std::nearbyint(at_rate * from_ms / 1000.0)));
    const auto count = static_cast<std::size_t>(std::nearbyint(at_rate * length_ms / 1000.0));
    return std::vector<double>(s.begin() + static_cast<std::ptrdiff_t>(std::min(first, s.size())),
                               s.begin() + static_cast<std::ptrdiff_t>(std::min(first + count, s.size())));
  };
  const TestWave model_part(cut(model_samples, model.Rate, p.StartMs, p.EndMs - p.StartMs), 0, true);
  const TestWave user_part(cut(user_samples, rate, shift + p.StartMs, p.EndMs - p.StartMs), 0, true);
  TPhonSegment segment{};
  segment.StartMs = p.StartMs;
  segment.EndMs = p.EndMs;
  valuation::MarkSegment(model_part.Data(), user_part.Data(), settings, session, segment);
  EXPECT_GT(segment.EntriesUsed, 0);
  EXPECT_LE(segment.EntriesUsed, 20);
  if (result != nullptr && !session.segments.empty()) *result = session.segments.back();
  if (warp != nullptr) *warp = session.warp;
  return segment.Mark;
}

// The same for the learner's word alone, with a quarter of a second of silence before it and a
// second after.
int MarkOf(const SpokenWord& model, const SpokenWord& learner, std::size_t index,
           valuation::SegmentResult* result = nullptr, double shift_within_ms = 60.0, double* warp = nullptr) {
  const std::vector<double> user_samples =
      Samples(learner, static_cast<std::size_t>(learner.Rate / 4), static_cast<std::size_t>(learner.Rate));
  return MarkIn(model, user_samples, learner.Rate, 250.0, index, result, shift_within_ms, warp);
}

// The learner's word 300 ms into a recording over a floor of noise whose level lies 22 dB below
// the word's peak: a microphone's hiss, or with `pole` near 1 a room's rumble, whose power lies
// below a few hundred hertz.
std::vector<double> OverAFloor(const SpokenWord& learner, double pole, unsigned seed) {
  std::vector<double> word = Samples(learner, 0, 0);
  double peak = 0.0;
  for (double v : word) peak = std::max(peak, std::abs(v));
  for (double& v : word) v *= 23000.0 / peak;
  const auto start = static_cast<std::size_t>(learner.Rate * 3 / 10);
  std::mt19937 random(seed);
  std::normal_distribution<double> normal(0.0, 1.0);
  std::vector<double> floor(start + word.size() + static_cast<std::size_t>(learner.Rate * 7 / 10));
  double y = 0.0, energy = 0.0;
  for (double& v : floor) {
    y = pole * y + normal(random);
    v = y;
    energy += y * y;
  }
  const double scale = 23000.0 / std::pow(10.0, 22.0 / 20.0) / std::sqrt(energy / static_cast<double>(floor.size()));
  std::vector<double> recording(floor.size());
  for (std::size_t i = 0; i < recording.size(); ++i)
    recording[i] =
        std::clamp(std::trunc(scale * floor[i] + (i >= start && i - start < word.size() ? word[i - start] : 0.0)),
                   -32767.0, 32767.0);
  return recording;
}

// Speech is found in the recording at `rate` against the model; the library's reason when not.
void ExpectSpeechFound(const SpokenWord& model, const std::vector<double>& recording, int rate) {
  const std::vector<double> model_samples = Samples(model, 0, 0);
  const TestWave model_sound(model_samples, model.Rate, false), user_sound(recording, rate, false);
  valuation::Session session;
  double shift = 0.0;
  EXPECT_TRUE(valuation::Prepare(model_sound.Data(), user_sound.Data(), valuation::Settings{}, session, shift))
      << session.message;
}

// A word, the word with one vowel replaced, and that vowel's phoneme in the model.
struct MinimalPair {
  const char* word;
  const char* replaced;
  const char* vowel;
};

// One synthesiser for the whole program: espeak-ng cannot be started again once it has ended.
Speaker& TheSpeaker() {
  static Speaker speaker;
  return speaker;
}

std::size_t IndexOf(const SpokenWord& word, const std::string& phoneme) {
  for (std::size_t i = 0; i < word.Phonemes.size(); ++i)
    if (word.Phonemes[i].Name == phoneme) return i;
  ADD_FAILURE() << "no phoneme " << phoneme;
  return 0;
}

// The marks of a pair's vowel said in `voice`, the word first and then the word with that vowel
// replaced, against the word in espeak-ng's Russian voice. The replaced word is found to
// `replaced_within_ms` of its start.
struct PairMarks {
  int same = 0;
  int replaced = 0;
};
PairMarks MarksOfPair(const MinimalPair& c, const char* voice, int speed, int pitch = 50,
                      double replaced_within_ms = 60.0) {
  Speaker& speaker = TheSpeaker();
  const SpokenWord model = speaker.Speak(c.word, "ru", 140);
  const std::size_t vowel = IndexOf(model, c.vowel);
  PairMarks out;
  out.same = MarkOf(model, speaker.Speak(c.word, voice, speed, pitch), vowel);
  out.replaced = MarkOf(model, speaker.Speak(c.replaced, voice, speed, pitch), vowel, nullptr, replaced_within_ms);
  return out;
}

TEST(ValuationOnSpokenWords, TheSameVowelScoresHighAReplacedOneLow) {
  const MinimalPair pairs[] = {{"кот", "кит", "o"}, {"дом", "дым", "o"}, {"сыр", "сор", "y"}};
  for (const MinimalPair& c : pairs) {
    SCOPED_TRACE(c.word);
    const PairMarks marks = MarksOfPair(c, "ru+m3", 120);
    EXPECT_GE(marks.same, 7);
    EXPECT_LE(marks.replaced, 3);
  }
}

// Another kind of voice (espeak-ng's klatt synthesis, whose spectra between the formants and in
// the weak bands are its own) is aligned to the model by the strong bands the two voices share.
TEST(ValuationOnSpokenWords, AnotherKindOfVoiceIsAlignedByTheBandsVoicesShare) {
  const MinimalPair pairs[] = {{"рука", "река", "u"}, {"сыр", "сор", "y"}, {"лес", "лис", "e"}};
  for (const MinimalPair& c : pairs) {
    SCOPED_TRACE(c.word);
    const PairMarks marks = MarksOfPair(c, "ru+klatt", 140, 50, 120.0);
    EXPECT_GE(marks.same, 6);
    EXPECT_LT(marks.replaced, marks.same);
  }
}

// Another kind of voice says the right vowel with a timbre of its own: its spectra lie far from the
// model's while its formants lie close to them, and its mark follows the formants.
TEST(ValuationOnSpokenWords, TheRightVowelInAnotherKindOfVoiceIsMarkedByItsFormants) {
  const PairMarks marks = MarksOfPair({"мир", "мор", "i"}, "ru+klatt", 140, 50, 120.0);
  EXPECT_GE(marks.same, 6);
  EXPECT_LE(marks.replaced, 2);
}

// The synthesiser's own labels give a vowel after a soft sonorant only the last frames of it
// ("рис"), and a vowel before a stop the closure of that stop ("рука"): the vowel is still found and
// read by its formants, and told from another.
TEST(ValuationOnSpokenWords, AVowelItsLabelMissesIsStillReadByItsFormants) {
  Speaker& speaker = TheSpeaker();
  struct Case {
    const char* word;
    const char* replaced;
    const char* vowel;
    bool front;  // a front vowel's F2 lies high, a back one's low
  };
  for (const Case& c : {Case{"рис", "рос", "i", true}, Case{"рука", "река", "u", false}}) {
    SCOPED_TRACE(c.word);
    const SpokenWord model = speaker.Speak(c.word, "ru", 140);
    const std::size_t vowel = IndexOf(model, c.vowel);
    valuation::SegmentResult same, replaced;
    const int same_mark = MarkOf(model, speaker.Speak(c.word, "ru+m3", 120), vowel, &same);
    const int replaced_mark = MarkOf(model, speaker.Speak(c.replaced, "ru+m3", 120), vowel, &replaced);
    EXPECT_GE(same.formants, 0.0) << same.note;
    if (c.front)
      EXPECT_GT(same.model_formants[1], 1700.0);
    else
      EXPECT_LT(same.model_formants[1], 1200.0);
    EXPECT_GE(same_mark, replaced_mark + 3);
  }
}

// A woman's vowels lie higher than a man's: hers are read in a band as much wider as her vocal
// tract is shorter, where her back vowel's formants part from each other as a man's do.
TEST(ValuationOnSpokenWords, AWomansVowelIsReadInTheBandOfHerVoice) {
  Speaker& speaker = TheSpeaker();
  const SpokenWord model = speaker.Speak("hot", "en", 140);
  const std::size_t vowel = IndexOf(model, "0");
  const int same = MarkOf(model, speaker.Speak("hot", "en+f3", 150), vowel);
  const int replaced = MarkOf(model, speaker.Speak("hat", "en+f3", 150), vowel);
  EXPECT_GE(same, 8);
  EXPECT_GE(same, replaced + 5);
}

// A child's vocal tract is shorter still than a woman's: the learner's voice is found at a warp
// beyond a woman's, read in a band that wide and measured against the model's vocal tract by it.
TEST(ValuationOnSpokenWords, AChildsVowelIsReadAtTheWarpOfItsVoice) {
  Speaker& speaker = TheSpeaker();
  const MinimalPair pairs[] = {{"кот", "кит", "o"}, {"мак", "мук", "A"}, {"сыр", "сор", "y"}};
  for (const MinimalPair& c : pairs) {
    SCOPED_TRACE(c.word);
    const SpokenWord model = speaker.Speak(c.word, "ru", 140);
    const std::size_t vowel = IndexOf(model, c.vowel);
    // Played faster, a woman's recording is a child's: every frequency 1.3 times as high. Its
    // consonants, shorter still, may put the word's start a little later.
    auto child = [&speaker](const char* word) {
      SpokenWord w = speaker.Speak(word, "ru+f4", 130);
      w.Rate = static_cast<int>(std::lround(w.Rate * 1.3));
      return w;
    };
    const int same = MarkOf(model, child(c.word), vowel, nullptr, 120.0);
    const int replaced = MarkOf(model, child(c.replaced), vowel, nullptr, 120.0);
    EXPECT_GE(same, 7);
    EXPECT_GE(same, replaced + 4);
  }
}

// A man's word in another voice than the model's may fit a child's warp by chance, and would then
// be read as a child's vowel: a child's warp is tried only for a voice pitched as high as a
// child's. A child's formants under a low voice (a woman's recording played faster, spoken at
// her deepest) are read at a woman's warp at most.
TEST(ValuationOnSpokenWords, AChildsWarpNeedsAChildsPitch) {
  Speaker& speaker = TheSpeaker();
  const SpokenWord model = speaker.Speak("кот", "ru", 140);
  const std::size_t vowel = IndexOf(model, "o");
  for (const int pitch : {0, 50}) {
    SCOPED_TRACE(pitch);
    SpokenWord child = speaker.Speak("кот", "ru+f4", 130, pitch);
    child.Rate = static_cast<int>(std::lround(child.Rate * 1.3));
    double warp = 0.0;
    MarkOf(model, child, vowel, nullptr, 120.0, &warp);
    if (pitch == 0)
      EXPECT_LE(warp, 1.18);
    else
      EXPECT_GT(warp, 1.18);
  }
  // A woman's voice lies about twice as high as a deep man's; her word with another vowel than
  // his fits a child's warp far better than a woman's, and would be read as the model's vowel.
  const SpokenWord man = speaker.Speak("hot", "en", 140);
  double warp = 0.0;
  MarkOf(man, speaker.Speak("hat", "en+f3", 150), IndexOf(man, "0"), nullptr, 60.0, &warp);
  EXPECT_LE(warp, 1.18);
}

// A woman's voice, about twice as high as a man's, comes with a shorter vocal tract than his. Her
// word with another vowel than his model's may fit a longer tract by chance, and her formants would
// then be read in a man's band, where her first formant may split in two and her second be lost.
TEST(ValuationOnSpokenWords, AVoiceFarAboveTheModelsIsNotReadAsALongerVocalTract) {
  Speaker& speaker = TheSpeaker();
  const SpokenWord man = speaker.Speak("дом", "ru", 140);
  for (const char* word : {"дом", "дым"}) {
    SCOPED_TRACE(word);
    double warp = 0.0;
    MarkOf(man, speaker.Speak(word, "ru+f2", 140), IndexOf(man, "o"), nullptr, 120.0, &warp);
    EXPECT_GE(warp, 1.0);
  }
}

// Another voice's spectra match the model's only roughly, so the alignment may give a vowel's
// frames partly to its neighbours (a sonorant, a transition): the learner's vowel is read where it
// is loud and voiced near them, and a replaced vowel is not half read as the model's.
TEST(ValuationOnSpokenWords, TheLearnersVowelIsReadWhereItIsLoudNearItsAlignedFrames) {
  struct Case {
    MinimalPair pair;
    const char* voice;
    int speed;
  };
  for (const Case& c : {Case{{"лук", "лак", "u"}, "ru+klatt", 140}, Case{{"мак", "мук", "A"}, "ru+m3", 120}}) {
    SCOPED_TRACE(c.pair.word);
    const PairMarks marks = MarksOfPair(c.pair, c.voice, c.speed);
    EXPECT_GE(marks.same, 8);
    EXPECT_LE(marks.replaced, 1);
  }
}

}  // namespace

// A voice whose vowels are only weakly periodic (espeak-ng's ru+m3), its word quiet over a
// microphone's noise: only the vowel's loudest few frames stand out, and they are still taken for
// speech.
TEST(ValuationOnSpokenWords, AQuietWordOfAWeaklyPeriodicVoiceOverNoiseIsFound) {
  Speaker& speaker = TheSpeaker();
  const SpokenWord model = speaker.Speak("мир", "ru", 140);
  const SpokenWord learner = speaker.Speak("мир", "ru+m3", 140);
  std::vector<double> word = Samples(learner, 0, 0);
  double peak = 0.0;
  for (double v : word) peak = std::max(peak, std::abs(v));
  for (double& v : word) v *= 328.0 / peak;  // -40 dBFS
  const auto start = static_cast<std::size_t>(learner.Rate * 3 / 10);
  for (unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    std::normal_distribution<double> floor(0.0, 32.8);  // -60 dBFS
    std::vector<double> recording(start + word.size() + static_cast<std::size_t>(learner.Rate / 2));
    for (std::size_t i = 0; i < recording.size(); ++i)
      recording[i] = floor(random) + (i >= start && i - start < word.size() ? word[i - start] : 0.0);
    ExpectSpeechFound(model, recording, learner.Rate);
  }
}

// A room's rumble, its power below a few hundred hertz where a voice's own loudness lies, with the
// word's peak only 22 dB above it: in the whole band the word hardly rises out of the rumble's own
// swells, and in the upper band it stands out by little more than the usual margin. Each word of
// a weakly periodic voice (espeak-ng's klatt) is still found.
TEST(ValuationOnSpokenWords, AWordOverARoomsRumbleIsFound) {
  Speaker& speaker = TheSpeaker();
  for (const char* text : {"мир", "лес", "пил", "кит", "пол"}) {
    SCOPED_TRACE(text);
    const SpokenWord model = speaker.Speak(text, "ru", 140);
    const SpokenWord learner = speaker.Speak(text, "ru+klatt", 140);
    for (unsigned seed : {1u, 2u, 3u}) {
      SCOPED_TRACE(seed);
      ExpectSpeechFound(model, OverAFloor(learner, 0.9, seed), learner.Rate);
    }
  }
}

// Over a microphone's hiss, 22 dB below the word's peak, the learner's spectra are the floor's as
// much as the voice's: a vowel said as the model's is marked on its formants, well above another.
TEST(ValuationOnSpokenWords, AVowelOverHissIsMarkedOnItsFormants) {
  Speaker& speaker = TheSpeaker();
  const MinimalPair pairs[] = {{"кот", "кит", "o"}, {"мир", "мор", "i"}, {"лук", "лак", "u"}};
  for (const MinimalPair& c : pairs) {
    SCOPED_TRACE(c.word);
    const SpokenWord model = speaker.Speak(c.word, "ru", 140);
    const std::size_t vowel = IndexOf(model, c.vowel);
    const SpokenWord same = speaker.Speak(c.word, "ru+f2", 140), replaced = speaker.Speak(c.replaced, "ru+f2", 140);
    for (unsigned seed : {1u, 2u}) {
      SCOPED_TRACE(seed);
      const int good = MarkIn(model, OverAFloor(same, 0.0, seed), same.Rate, 300.0, vowel, nullptr, 100.0);
      const int bad = MarkIn(model, OverAFloor(replaced, 0.0, seed), replaced.Rate, 300.0, vowel, nullptr, 200.0);
      EXPECT_GE(good, 7);
      EXPECT_GE(good, bad + 4);
    }
  }
}

// A voice far below most men's (about 55 Hz): its period nearly fills the window, and every
// other frame of its vowel holds too little of a second period to show as periodic. Its words
// are still speech.
TEST(ValuationOnSpokenWords, ADeepVoicesWordsAreSpeech) {
  const valuation::Settings settings;
  for (const char* word : {"кот", "сок", "пол", "лапа"}) {
    SCOPED_TRACE(word);
    const SpokenWord spoken = TheSpeaker().Speak(word, "ru+m3", 120, 0);
    const std::vector<double> samples = Samples(spoken, 3000, 3000);
    const valuation::Analysis a =
        valuation::Analyse(samples.data(), static_cast<std::int64_t>(samples.size()), spoken.Rate, settings);
    const valuation::Speech speech = valuation::FindSpeech(a, settings, valuation::SoundKind::Recording);
    EXPECT_TRUE(speech.found) << speech.why_not;
  }
}

// A man's voice at the bottom of its range (espeak-ng's ru+m3 at its lowest pitch, about 55 Hz,
// lower still where a word falls away): its vowels are still found periodic, and the word is
// marked as the same voice's word at its usual pitch is.
TEST(ValuationOnSpokenWords, ADeepVoiceIsMarked) {
  const MinimalPair pairs[] = {{"кот", "кит", "o"}, {"сок", "сук", "o"}, {"пол", "пил", "o"}, {"лапа", "липа", "A"}};
  for (const MinimalPair& c : pairs) {
    SCOPED_TRACE(c.word);
    // Another vowel's word is found less exactly.
    const PairMarks marks = MarksOfPair(c, "ru+m3", 120, 0, 120.0);
    EXPECT_GE(marks.same, 7);
    EXPECT_LT(marks.replaced, marks.same);
  }
}
