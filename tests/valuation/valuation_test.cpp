// The valuation library through its exports and its work: settings, shift, marks, common mark.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "formants.h"
#include "scoring.h"
#include "scratch_folder.h"
#include "settings.h"
#include "spectra.h"
#include "valuation/test_wave.h"
#include "valuation/valuation.h"
#include "valuation/vowel_sound.h"

namespace {

std::vector<double> Concat(std::vector<double> a, const std::vector<double>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// White noise at a level (standard deviation), the same every run.
std::vector<double> Noise(std::size_t count, double level, unsigned seed = 7) {
  std::mt19937 random(seed);
  std::normal_distribution<double> normal(0.0, level);
  std::vector<double> out(count);
  for (double& v : out) v = normal(random);
  return out;
}

std::vector<double> Silence(double ms, int rate) {
  return std::vector<double>(static_cast<std::size_t>(ms * rate / 1000), 0.0);
}

// A recording as the program holds it: integer samples at most full scale.
std::vector<double> Recorded(std::vector<double> s, double gain = 1.0) {
  for (double& v : s) v = std::clamp(std::trunc(v * gain), -32767.0, 32767.0);
  return s;
}

std::vector<double> Added(std::vector<double> a, const std::vector<double>& b) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) a[i] += b[i];
  return a;
}

std::vector<double> Part(const std::vector<double>& s, int rate, double start_ms, double length_ms) {
  const auto first = static_cast<std::int64_t>(std::nearbyint(rate * start_ms / 1000.0));
  const auto count = static_cast<std::int64_t>(std::nearbyint(rate * length_ms / 1000.0));
  std::vector<double> out;
  for (std::int64_t i = std::max<std::int64_t>(first, 0); i < first + count && i < static_cast<std::int64_t>(s.size());
       ++i)
    out.push_back(s[static_cast<std::size_t>(i)]);
  return out;
}

constexpr int kRate = 22050;

// A model of two vowels, "a" then "i", 200 ms each, and its two segments.
struct TwoVowels {
  std::vector<double> samples = Concat(Vowel(700, 1200, 200, kRate), Vowel(300, 2300, 200, kRate));
  TestWave wave{samples, kRate};
};

// The marks of the model's segments in the recording, as the program asks for them: the shift
// from Prepare, the parts cut at the shift plus the segment's times.
std::vector<int> MarksOf(const TwoVowels& model, const std::vector<double>& recording, valuation::Session& session,
                         double* shift_out = nullptr) {
  const TestWave user(recording, kRate);
  double shift = 0.0;
  valuation::Prepare(model.wave.Data(), user.Data(), valuation::Settings{}, session, shift);
  if (shift_out != nullptr) *shift_out = shift;
  std::vector<int> marks;
  for (const auto& [start, end] : {std::pair{0.0, 200.0}, std::pair{200.0, 400.0}}) {
    const TestWave model_part(Part(model.samples, kRate, start, end - start), 0, true);
    const TestWave user_part(Part(recording, kRate, shift + start, end - start), 0, true);
    TPhonSegment segment{};
    segment.StartMs = start;
    segment.EndMs = end;
    valuation::MarkSegment(model_part.Data(), user_part.Data(), valuation::Settings{}, session, segment);
    EXPECT_LE(segment.EntriesUsed, 20);
    marks.push_back(segment.Mark);
  }
  return marks;
}

TEST(ValuationSettings, ReadsTheFileAndRefusesNonsense) {
  valuation::Settings s;
  std::string error;
  EXPECT_FALSE(valuation::LoadSettings("/nonexistent/Filters.xml", s, error));
  EXPECT_NE(error.find("cannot read"), std::string::npos);
  EXPECT_TRUE(valuation::LoadSettings(RUSQOR_SOURCE_DIR "/demo/Filters.xml", s, error)) << error;
  EXPECT_EQ(s.envelope_points, 26);
  // "nan" passes every range check and would make every mark NaN; "inf" and numbers beyond an
  // int are no settings either. Each leaves the value as it was or refuses the file.
  testutil::ScratchFolder scratch;
  const std::string file = scratch.File("Filters.xml");
  for (const char* element :
       {R"(<marks ten="nan"/>)", R"(<marks zero="inf"/>)", R"(<frame preemphasis="NAN"/>)", R"(<speech depth="-inf"/>)",
        R"(<mel bands="1e300"/>)", R"(<cepstrum count="-1e300"/>)"}) {
    SCOPED_TRACE(element);
    std::ofstream(file) << "<filters>" << element << "</filters>";
    valuation::Settings read;
    valuation::LoadSettings(file, read, error);
    const valuation::Settings defaults;
    EXPECT_EQ(read.distance_for_ten, defaults.distance_for_ten);
    EXPECT_EQ(read.distance_for_zero, defaults.distance_for_zero);
    EXPECT_EQ(read.pre_emphasis, defaults.pre_emphasis);
    EXPECT_EQ(read.depth_db, defaults.depth_db);
    EXPECT_EQ(read.envelope_points, defaults.envelope_points);
    EXPECT_EQ(read.cepstra, defaults.cepstra);
  }
}

// A named pipe in the file's place would hold the parser until a writer came; a device never
// ends; a sparse file claims gigabytes. Each is refused at once and the settings stay as they were.
TEST(ValuationSettings, WhatIsNoFileIsRefusedWithoutWaiting) {
  testutil::ScratchFolder scratch;
  const std::string pipe = scratch.File("Filters.xml");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const std::string huge = scratch.File("Huge.xml");
  std::ofstream(huge) << "<filters><mel bands=\"9\"/>";
  std::filesystem::resize_file(huge, 3ull << 30);
  for (const std::string& path : {pipe, std::string("/dev/zero"), scratch.Path(), huge}) {
    SCOPED_TRACE(path);
    valuation::Settings s;
    s.envelope_points = 17;
    std::string error;
    EXPECT_FALSE(valuation::LoadSettings(path, s, error));
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_EQ(s.envelope_points, 17);
  }
}

TEST(ValuationShift, FindsWhereTheModelStartsInTheRecordingEvenLate) {
  const TwoVowels model;
  for (double delay_ms : {0.0, 400.0, 1000.0}) {
    SCOPED_TRACE(delay_ms);
    valuation::Session session;
    double shift = -1;
    const std::vector<int> marks = MarksOf(
        model, Recorded(Concat(Concat(Silence(delay_ms, kRate), model.samples), Silence(800, kRate))), session, &shift);
    EXPECT_NEAR(shift, delay_ms, 20.0);
    EXPECT_TRUE(session.prepared);
    EXPECT_EQ(marks, (std::vector<int>{10, 10}));
  }
}

// Noise through a voice's resonances (each `width` Hz wide), rising and falling four times a
// second like syllables: a murmur without a voice.
std::vector<double> Murmur(std::size_t count, double width = 400.0, unsigned seed = 7) {
  std::vector<double> out = Noise(count, 1.0, seed);
  for (const double hz : {500.0, 1500.0, 2500.0}) {
    const double r = std::exp(-std::numbers::pi * width / kRate),
                 c = 2 * r * std::cos(2 * std::numbers::pi * hz / kRate);
    double y1 = 0.0, y2 = 0.0;
    for (double& v : out) {
      const double y = (1 - r) * v + c * y1 - r * r * y2;
      y2 = y1, y1 = y, v = y;
    }
  }
  double peak = 0.0;
  for (std::size_t i = 0; i < count; ++i) {
    out[i] *= std::pow(std::sin(std::numbers::pi * 4.0 * i / kRate), 2);
    peak = std::max(peak, std::abs(out[i]));
  }
  for (double& v : out) v *= 20000.0 / peak;
  return out;
}

TEST(ValuationSpeech, SilenceNoiseAndATonGetNoMarks) {
  const TwoVowels model;
  const std::size_t length = kRate * 2;
  std::vector<double> tone(length), dial(length);
  for (std::size_t i = 0; i < length; ++i) {
    const double t = static_cast<double>(i) / kRate;
    tone[i] = 16000.0 * std::sin(2 * std::numbers::pi * 440.0 * t);
    // Two tones at once, 100 ms on and 100 ms off, as a telephone's keys sound.
    if (i * 10 / kRate % 2 == 0)
      dial[i] = 8000.0 * (std::sin(2 * std::numbers::pi * 697.0 * t) + std::sin(2 * std::numbers::pi * 1209.0 * t));
  }
  struct Case {
    const char* name;
    std::vector<double> recording;
  };
  const Case cases[] = {
      {"silence", std::vector<double>(length, 0.0)},
      {"white noise", Recorded(Noise(length, 1000.0))},
      {"loud white noise", Recorded(Noise(length, 12000.0))},
      {"tone", Recorded(tone)},
      {"dial tones", Recorded(dial)},
      {"murmur", Recorded(Murmur(length))},
      // Narrower resonances ring longer: noise through them finds a voice's periodicity by chance
      // in more of its frames.
      {"narrow murmur, draw 1", Recorded(Murmur(length, 300.0, 1))},
      {"narrow murmur, draw 2", Recorded(Murmur(length, 300.0, 2))},
      {"narrow murmur, draw 3", Recorded(Murmur(length, 200.0, 3))},
      {"narrow murmur, draw 4", Recorded(Murmur(length, 200.0, 4))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    valuation::Session session;
    double shift = 5.0;
    EXPECT_EQ(MarksOf(model, c.recording, session, &shift), (std::vector<int>{-1, -1}));
    EXPECT_FALSE(session.prepared);
    EXPECT_TRUE(session.measured);
    EXPECT_NE(session.message.find("no speech in the recording"), std::string::npos) << session.message;
  }
}

// A low-rate codec leaves little of a man's back vowel but the harmonic at its first formant: a
// frame holds more than four fifths of its power in that one line, as a whistle does, yet the
// harmonics beside it and the consonants around it make it speech.
TEST(ValuationSpeech, AVowelACodecLeftMostlyInOneHarmonicIsSpeech) {
  const TwoVowels model;
  std::vector<double> vowel;
  for (int i = 0; i < kRate * 16 / 100; ++i) {
    const double t = static_cast<double>(i) / kRate;
    double v = 0.0;
    for (int h = 1; h * 230.0 < 4000.0; ++h)
      v += (h == 2 ? 1.0 : 0.15 / std::max(1, h - 2)) * std::sin(2 * std::numbers::pi * 230.0 * h * t);
    vowel.push_back(8000.0 * v * std::min(1.0, 4.0 * std::sin(std::numbers::pi * i / (kRate * 0.16))));
  }
  const std::vector<double> word =
      Concat(Concat(Concat(Silence(300, kRate), Noise(kRate * 12 / 100, 3000.0)), vowel),
             Concat(Concat(Silence(40, kRate), Noise(kRate * 4 / 100, 2000.0, 8)), Silence(500, kRate)));
  const std::vector<double> frame(vowel.begin() + kRate / 20, vowel.begin() + kRate / 20 + kRate / 40);
  const valuation::Analysis a =
      valuation::Analyse(frame.data(), static_cast<std::int64_t>(frame.size()), kRate, valuation::Settings{});
  ASSERT_GT(a.line_share[0], 0.8f);  // as much as a whistle's
  valuation::Session session;
  MarksOf(model, Recorded(word), session);
  EXPECT_TRUE(session.prepared) << session.message;
}

// A breathy voice: its harmonics below 1 kHz as clean as anyone's, above them breath noise as
// loud as they are. Over the whole band that takes its periodicity below a voice's, yet it speaks.
TEST(ValuationSpeech, ABreathyVoiceIsSpeech) {
  const TwoVowels model;
  std::vector<double> voice;
  // The model's two vowels, but for their harmonics above 1 kHz.
  for (const double f1 : {700.0, 300.0}) {
    for (int i = 0; i < kRate / 5; ++i) {
      double v = 0.0;
      for (int h = 1; h * 120.0 < 1000.0; ++h) {
        const double f = h * 120.0;
        v += std::sin(2 * std::numbers::pi * f * i / kRate) / (1.0 + std::pow((f - f1) / 150.0, 2));
      }
      voice.push_back(6000.0 * v);
    }
  }
  // The breath: many tones at random pitches and phases between 1 and 4 kHz, as loud as the
  // harmonics together.
  std::mt19937 random(5);
  std::uniform_real_distribution<double> pitch(1000.0, 4000.0), phase(0.0, 2 * std::numbers::pi);
  for (int k = 0; k < 300; ++k) {
    const double f = pitch(random), at = phase(random);
    for (std::size_t i = 0; i < voice.size(); ++i)
      voice[i] += 600.0 * std::sin(2 * std::numbers::pi * f * i / kRate + at);
  }
  const std::vector<double> recording = Recorded(Concat(Concat(Silence(300, kRate), voice), Silence(300, kRate)));
  valuation::Session session;
  const std::vector<int> marks = MarksOf(model, recording, session);
  EXPECT_TRUE(session.prepared) << session.message;
  for (int mark : marks) EXPECT_GE(mark, 0);
}

// A recording that starts in digital silence takes its floor there, and a quiet lead-in (a room
// before the word, a breath) counts as speech by its level. Periodicity found in it by chance must
// not give the voice its pitch: the pitch decides which vocal tracts the learner may have.
TEST(ValuationSpeech, AVoicesPitchIsReadInItsLoudFrames) {
  std::vector<double> murmur(static_cast<std::size_t>(kRate * 4 / 10));
  for (std::size_t i = 0; i < murmur.size(); ++i)
    for (int h = 1; h * 60.0 < 2000.0; ++h)
      murmur[i] += 200.0 / h * std::sin(2 * std::numbers::pi * 60.0 * h * i / kRate);
  const std::vector<double> recording =
      Recorded(Concat(Concat(Concat(Silence(200, kRate), murmur), Vowel(600, 1300, 250, kRate)), Silence(200, kRate)));
  const valuation::Settings settings;
  const valuation::Analysis a =
      valuation::Analyse(recording.data(), static_cast<std::int64_t>(recording.size()), kRate, settings);
  const valuation::Speech speech = valuation::FindSpeech(a, settings, valuation::SoundKind::Recording);
  ASSERT_TRUE(speech.found) << speech.why_not;
  // The murmur is speech by its level: the test would show nothing if it were not.
  std::size_t murmur_frames = 0;
  for (std::size_t f = 0; f < a.frames; ++f)
    murmur_frames += speech.frames[f] && a.FrameMs(f) > 250.0 && a.FrameMs(f) < 550.0;
  ASSERT_GT(murmur_frames, 20u);
  EXPECT_NEAR(speech.pitch_hz, 120.0, 6.0);
}

// The learner's warp is read from how well the model's speech fits under each warp tried. For
// most voices neighbouring warps fit within a few hundredths of each other, and a floor of noise
// at -60 dBFS under one man's word moved the least-cost warp from 0.90 to 1.06 (the costs below,
// measured on that word): the warp read must move with the costs, not jump between their minima.
TEST(ValuationVocalTract, TheWarpMovesLittleWhenNearlyEqualCostsChangeOrder) {
  const std::vector<valuation::WarpCost> clean = {{0.86, 5.651}, {0.90, 5.371}, {0.94, 5.392},
                                                  {0.98, 5.421}, {1.02, 5.468}, {1.06, 5.547},
                                                  {1.10, 5.695}, {1.14, 5.895}, {1.18, 6.174}};
  const std::vector<valuation::WarpCost> over_noise = {{0.86, 5.464}, {0.90, 5.215}, {0.94, 5.218},
                                                       {0.98, 5.224}, {1.02, 5.214}, {1.06, 5.175},
                                                       {1.10, 5.323}, {1.14, 5.538}, {1.18, 5.767}};
  EXPECT_NEAR(valuation::UsualWarp(clean), valuation::UsualWarp(over_noise), 0.04);
  // A warp that fits clearly best is read as it is.
  const std::vector<valuation::WarpCost> clear = {
      {0.94, 3.124}, {0.98, 2.284}, {1.02, 1.670}, {1.06, 2.090}, {1.10, 2.700}};
  EXPECT_NEAR(valuation::UsualWarp(clear), 1.02, 0.005);
  EXPECT_EQ(valuation::UsualWarp({}), 1.0);
  EXPECT_EQ(valuation::UsualWarp({{0.94, 0.5}, {1.1, 0.0}}), 1.1);  // the model against itself
}

// Mains hum: 50 Hz and its odd harmonics, the fundamental at `level` (its amplitude).
std::vector<double> Hum(std::size_t count, double level) {
  std::vector<double> out(count);
  for (std::size_t i = 0; i < count; ++i)
    for (int h = 1; h <= 7; h += 2) out[i] += level / h * std::sin(2 * std::numbers::pi * 50.0 * h * i / kRate);
  return out;
}

// The word of `clean`, 300 ms after its start, over `floor`: found there to `within_ms` and each
// of its segments marked at least `least_mark`.
void ExpectFoundAndMarked(const TwoVowels& model, const std::vector<double>& clean, const std::vector<double>& floor,
                          double within_ms, int least_mark) {
  valuation::Session session;
  double shift = 0.0;
  const std::vector<int> marks = MarksOf(model, Recorded(Added(clean, floor)), session, &shift);
  EXPECT_TRUE(session.prepared) << session.message;
  EXPECT_NEAR(shift, 300.0, within_ms);
  for (int mark : marks) EXPECT_GE(mark, least_mark);
}

// A word that is a twentieth of its recording, over a steady floor loud enough that the
// recording's loudest twentieth of frames is mostly floor: the word is still found and marked.
TEST(ValuationSpeech, AShortWordInALongRecordingOverAFloorIsMarked) {
  const TwoVowels model;
  const auto clean = Concat(Concat(Silence(300, kRate), model.samples), Silence(7700, kRate));
  struct Case {
    const char* name;
    std::vector<double> floor;
  };
  const Case cases[] = {
      {"hum", Hum(clean.size(), 600.0)},
      {"white noise", Noise(clean.size(), 600.0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectFoundAndMarked(model, clean, c.floor, 40.0, 7);  // the floor blurs the word's first frames
  }
}

// A room's rumble, a fan's: white noise through a one-pole low-pass, its level the RMS.
std::vector<double> Rumble(std::size_t count, double level) {
  std::vector<double> out = Noise(count, 1.0);
  double y = 0.0, energy = 0.0;
  for (double& v : out) {
    y = 0.9 * y + v;
    v = y;
    energy += y * y;
  }
  const double scale = level / std::sqrt(energy / static_cast<double>(count));
  for (double& v : out) v *= scale;
  return out;
}

// A quiet voice over a microphone's hiss or a room's rumble: its loudest moments stand only 20
// dB above it, which fills the whole band, or lies low where the voice's own loudness lies. The
// word is found and marked all the same.
TEST(ValuationSpeech, AQuietWordOverAHissOrARumbleIsMarked) {
  const TwoVowels model;
  std::vector<double> word = model.samples;
  double peak = 0.0;
  for (double v : word) peak = std::max(peak, std::abs(v));
  for (double& v : word) v *= 3000.0 / peak;
  const auto clean = Concat(Concat(Silence(300, kRate), word), Silence(700, kRate));
  struct Case {
    const char* name;
    std::vector<double> floor;
    int least_mark;  // a rumble in the voice's own band blurs its formants more
  };
  const Case cases[] = {
      {"hiss", Noise(clean.size(), 300.0), 7},
      {"rumble", Rumble(clean.size(), 250.0), 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectFoundAndMarked(model, clean, c.floor, 100.0, c.least_mark);  // the noise hides the word's edges
  }
}

// A cough or another word beside the learner's word is not part of it: the word is marked and
// compared as it is without them.
TEST(ValuationSpeech, ACoughOrAnotherWordBesideTheWordLeavesItsMarks) {
  const TwoVowels model;
  // A cough: a burst of noise through a low and a middle resonance, falling away.
  std::vector<double> cough = Murmur(kRate * 3 / 10);
  for (std::size_t i = 0; i < cough.size(); ++i) cough[i] *= std::exp(-static_cast<double>(i) / (0.08 * kRate));
  struct Case {
    const char* name;
    std::vector<double> recording;
  };
  const Case cases[] = {
      {"a cough after", Concat(Concat(Concat(Silence(300, kRate), model.samples), Silence(150, kRate)),
                               Concat(cough, Silence(500, kRate)))},
      {"a cough before", Concat(Concat(Concat(Silence(200, kRate), cough), Silence(200, kRate)),
                                Concat(model.samples, Silence(500, kRate)))},
      {"another word after", Concat(Concat(Concat(Silence(300, kRate), model.samples), Silence(200, kRate)),
                                    Concat(Vowel(450, 900, 300, kRate), Silence(500, kRate)))},
  };
  valuation::Session alone;
  MarksOf(model, Recorded(Concat(Concat(Silence(300, kRate), model.samples), Silence(500, kRate))), alone);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    valuation::Session session;
    EXPECT_EQ(MarksOf(model, Recorded(c.recording), session), (std::vector<int>{10, 10}));
    ASSERT_EQ(session.segments.size(), 2u);
    // The spectra's distance, which carries the mean, grows no further than the word's own: a
    // cough in the mean would pull every frame of the word away from the model's. (It may come
    // out smaller: the word is read at a warp nearer the model's own than the word alone.)
    for (std::size_t i = 0; i < 2; ++i) EXPECT_LE(session.segments[i].distance, alone.segments[i].distance + 0.03);
  }
}

// A recording that cannot be taken leaves nothing of the one before: no levels, no speech, not
// measured, not aligned.
TEST(ValuationSpeech, AFailedPrepareForgetsTheEarlierRecording) {
  const TwoVowels model;
  valuation::Session session;
  MarksOf(model, Recorded(Concat(Silence(300, kRate), model.samples)), session);
  ASSERT_TRUE(session.measured);
  ASSERT_TRUE(session.user_speech.found);
  const std::vector<double> samples = Recorded(Concat(Silence(300, kRate), model.samples));
  TestWave bad(samples, kRate);
  TWaveData odd = bad.Data();
  odd.SampleRate = 1'000'000'000;
  double shift = 0.0;
  EXPECT_THROW(valuation::Prepare(model.wave.Data(), odd, valuation::Settings{}, session, shift), valuation::Error);
  EXPECT_FALSE(session.measured);
  EXPECT_FALSE(session.prepared);
  EXPECT_FALSE(session.user_speech.found);
  EXPECT_FALSE(session.model_speech.found);
  EXPECT_EQ(session.user_speech.loud_db, valuation::kZeroLevelDb);
}

// The learner: a voice 10 % higher in every formant, saying "a i" (the model's vowels) or "u i";
// the first segment's marks for the two, under a recording condition.
std::pair<int, int> FirstMarks(double gain, double noise) {
  const TwoVowels model;
  const auto same = Concat(Vowel(770, 1320, 220, kRate), Vowel(330, 2530, 200, kRate));
  const auto other = Concat(Vowel(330, 900, 220, kRate), Vowel(330, 2530, 200, kRate));
  auto record = [&](const std::vector<double>& word) {
    const auto clean = Concat(Concat(Silence(300, kRate), word), Silence(700, kRate));
    return Recorded(Added(clean, Noise(clean.size(), noise / gain)), gain);
  };
  valuation::Session session;
  const int good = MarksOf(model, record(same), session)[0];
  const int bad = MarksOf(model, record(other), session)[0];
  return {good, bad};
}

TEST(ValuationMarks, ImitationScoresWellAboveAnotherVowelUnderNoise) {
  struct Case {
    const char* name;
    double gain;
    double noise;
  };
  for (const Case& c :
       {Case{"clean", 1.0, 0.0}, Case{"noise floor", 1.0, 300.0}, Case{"quiet with noise", 0.1, 30.0}}) {
    SCOPED_TRACE(c.name);
    const auto [good, bad] = FirstMarks(c.gain, c.noise);
    EXPECT_GE(good, 7);
    EXPECT_GT(good, bad + 3);
  }
}

// A recording clipped to a tenth of its peak: the formants stay where they were.
TEST(ValuationMarks, ClippedImitationScoresWellAboveAnotherVowel) {
  const auto [good, bad] = FirstMarks(10.0, 0.0);
  EXPECT_GE(good, 7);
  EXPECT_GT(good, bad + 3);
}

// At 8 kHz the band modelled ends at 4 kHz, below a man's: it holds fewer formants, and poles to
// spare split the first in two.
TEST(ValuationFormants, FindsTheFirstTwoFormantsOfAVowelAtEveryRate) {
  struct Case {
    double f1, f2;
    int rate;
  };
  for (const Case& c : {Case{700, 1200, 22050}, Case{300, 2300, 22050}, Case{450, 850, 22050}, Case{450, 850, 16000},
                        Case{600, 1800, 44100}, Case{700, 1200, 8000}, Case{300, 2300, 8000}, Case{450, 850, 8000},
                        Case{600, 1800, 8000}}) {
    SCOPED_TRACE(testing::Message() << c.f1 << " " << c.f2 << " at " << c.rate);
    const std::vector<double> vowel = Vowel(c.f1, c.f2, 100, c.rate);
    const int window = static_cast<int>(std::lround(0.025 * c.rate));
    valuation::FormantFinder finder(c.rate, window, 0.97);
    const valuation::FormantSet found = valuation::Label(finder.Find(vowel.data() + c.rate / 50), 1.0);
    // A formant between two harmonics (120 Hz apart) shows near the stronger one.
    EXPECT_NEAR(found[0], c.f1, std::max(80.0, c.f1 * 0.1));
    EXPECT_NEAR(found[1], c.f2, std::max(80.0, c.f2 * 0.1));
  }
}

// A telephone's or a headset's recording stored at 22 kHz: nothing above 3.4 kHz. In the band
// modelled for a long vocal tract (4 kHz) the poles meant for its upper formants would split the
// lower ones; the formants are read in the band the speech fills, with the poles that band wants.
TEST(ValuationFormants, FindsTheFormantsOfAVowelInANarrowBand) {
  for (const auto& [f1, f2] : {std::pair{600.0, 1800.0}, std::pair{700.0, 1200.0}, std::pair{300.0, 2300.0}}) {
    SCOPED_TRACE(testing::Message() << f1 << " " << f2);
    std::vector<double> vowel(static_cast<std::size_t>(kRate / 10));
    for (std::size_t i = 0; i < vowel.size(); ++i)
      for (int h = 1; h * 120.0 < 3400.0; ++h) {
        const double f = h * 120.0;
        const double gain = 1.0 / (1.0 + std::pow((f - f1) / 90.0, 2)) + 0.6 / (1.0 + std::pow((f - f2) / 120.0, 2));
        vowel[i] += 6000.0 * gain * std::sin(2 * std::numbers::pi * f * static_cast<double>(i) / kRate);
      }
    const int window = static_cast<int>(std::lround(0.025 * kRate));
    valuation::FormantFinder finder(kRate, window, 0.97, 4000.0, 3400.0);
    const valuation::FormantSet found = valuation::Label(finder.Find(vowel.data() + kRate / 50), 1.0);
    EXPECT_NEAR(found[0], f1, std::max(80.0, f1 * 0.1));
    EXPECT_NEAR(found[1], f2, std::max(80.0, f2 * 0.1));
  }
}

// A vowel over a floor of hiss, or of a room's rumble, with the vowel's peak some 20 dB above it:
// the floor fills the valleys between the formants, and read as it stands it takes the model's
// poles. Its spectrum, learnt from frames of the floor alone, is taken off first.
TEST(ValuationFormants, AFloorOfHissOrRumbleIsTakenOffBeforeTheFormantsAreRead) {
  struct Case {
    const char* name;
    double f1, f2;
    double noise;
    double rumble;  // share of the last value kept per sample: 0 is white hiss
  };
  const Case cases[] = {
      {"/i/ over hiss", 300, 2300, 4000, 0.0},
      {"/i/ over rumble", 300, 2300, 1000, 0.95},
      {"/a/ over hiss", 720, 1200, 6000, 0.0},
      {"/e/ over rumble", 480, 2040, 1000, 0.95},
  };
  const int window = static_cast<int>(std::lround(0.025 * kRate));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> floor = Noise(static_cast<std::size_t>(kRate), c.noise, 11);
    for (std::size_t i = 1; i < floor.size(); ++i) floor[i] += c.rumble * floor[i - 1];
    const std::vector<double> noisy = Added(Vowel(c.f1, c.f2, 200, kRate, 500), floor);
    valuation::FormantFinder finder(kRate, window, 0.97);
    for (int k = 0; k < 20; ++k) finder.AddNoise(noisy.data() + 1000 + k * window / 2);
    std::vector<valuation::Resonances> frames;
    for (int k = 0; k < 10; ++k) frames.push_back(finder.Find(noisy.data() + kRate / 2 + kRate / 50 + k * window / 2));
    const valuation::FormantSet found = valuation::Track(frames, 1.0);
    EXPECT_NEAR(found[0], c.f1, std::max(80.0, c.f1 * 0.1));
    EXPECT_NEAR(found[1], c.f2, std::max(80.0, c.f2 * 0.1));
  }
}

// Resonances as the linear prediction gives them (Hz, bandwidth), labelled for a vocal tract a
// little shorter than a man's: a back vowel's first two formants lie close together and must not
// be read as its second and third; a wide resonance below an open vowel's first formant is the
// spectrum's slope and is left out, and in a clean model so is one between F1 and F2 (a model's
// /ʌ/ read as 592/931 Hz marked the learner's right vowel down against a wrong one).
TEST(ValuationFormants, LabelsBackOpenAndFrontVowels) {
  using valuation::Recording;
  struct Case {
    const char* name;
    valuation::Resonances frame;
    Recording recording;
    double f1, f2;
  };
  const valuation::Resonances central = {{592, 116}, {931, 564}, {1343, 54}, {2534, 57}, {3291, 157}};
  const Case cases[] = {
      {"back /o/", {{393, 142}, {703, 105}, {2522, 48}, {3345, 110}}, Recording::Learner, 393, 703},
      {"back /o/ of a model", {{393, 142}, {703, 105}, {2522, 48}, {3345, 110}}, Recording::Clean, 393, 703},
      {"back /u/", {{337, 64}, {920, 74}, {2349, 44}, {3354, 162}}, Recording::Learner, 337, 920},
      {"open /a/ over a slope", {{773, 434}, {912, 176}, {1404, 91}, {2643, 39}}, Recording::Learner, 912, 1404},
      {"front /i/", {{290, 60}, {2266, 80}, {2766, 120}}, Recording::Learner, 290, 2266},
      {"a model's central vowel with a slope between", central, Recording::Clean, 592, 1343},
      {"a learner's wide second formant", central, Recording::Learner, 592, 931},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const valuation::FormantSet found = valuation::Label(c.frame, 1.1, nullptr, c.recording);
    EXPECT_EQ(found[0], c.f1);
    EXPECT_EQ(found[1], c.f2);
  }
}

TEST(ValuationMarks, APauseIsNotMarkedAndAnEmptyPartGetsNone) {
  const TwoVowels model;
  valuation::Session session;
  MarksOf(model, Recorded(Concat(Silence(300, kRate), model.samples)), session);
  const TestWave part(Part(model.samples, kRate, 0, 100), 0, true), empty({}, 0, true);
  // The counted name " ".
  const char pause_block[] = {1, 0, 0, 0, 1, 0, 0, 0, ' ', 0};
  TPhonSegment segment{};
  segment.Name = pause_block + 8;
  valuation::MarkSegment(part.Data(), part.Data(), valuation::Settings{}, session, segment);
  EXPECT_EQ(segment.Mark, -2);
  segment.Name = nullptr;
  segment.Mark = 5;
  valuation::MarkSegment(empty.Data(), empty.Data(), valuation::Settings{}, session, segment);
  EXPECT_EQ(segment.Mark, -1);
  EXPECT_EQ(segment.EntriesUsed, 0);
}

TEST(ValuationCommon, MeanOfMarksIgnoringNoneAndPauses) {
  struct Case {
    std::vector<int> marks;
    int common;
  };
  const Case cases[] = {
      {{}, -1}, {{-1, -2}, -1}, {{8, -1, 6}, 7}, {{7, 8}, 8}, {{5, 6}, 6}, {{12, 10}, 10}, {{0}, 0},
  };
  for (const Case& c : cases) {
    // The counted array as the program passes it.
    std::vector<unsigned char> block(sizeof(TCountedHead) + c.marks.size() * sizeof(TPhonSegment) + 8);
    auto* head = reinterpret_cast<TCountedHead*>(block.data());
    head->RefCount = -1;
    head->Length = static_cast<std::int32_t>(c.marks.size());
    auto* records = reinterpret_cast<TPhonSegment*>(head + 1);
    for (std::size_t i = 0; i < c.marks.size(); ++i) records[i].Mark = c.marks[i];
    EXPECT_EQ(valuation::CommonMark(c.marks.empty() ? nullptr : records, CountedLength(records)), c.common);
  }
}

}  // namespace
