// Quality of the valuation library's marks on words spoken by espeak-ng: a model voice, learners
// in other voices and speeds saying the same word (should score high) or the word with one vowel
// replaced (that segment should score low). The learner's sound is handed over as the program
// does it: a recording with silence before the word, aligned by PrepareData, each segment cut at
// the shift plus the model segment's times. Prints the figures; exits 1 when a target is missed.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "demo/tools/espeak_words.h"
#include "scoring.h"
#include "settings.h"
#include "tests/valuation/test_wave.h"
#include "valuation/valuation.h"

namespace {

// Mean removed and peak scaled to full range, as the program prepares a model.
std::vector<double> Normalised(const std::vector<std::int16_t>& in, std::size_t silence_before) {
  std::vector<double> out(silence_before, 0.0);
  double mean = 0.0, peak = 0.0;
  for (auto v : in) mean += v;
  mean /= std::max<std::size_t>(1, in.size());
  for (auto v : in) peak = std::max(peak, std::abs(v - mean));
  const double scale = peak > 1000 ? 32767.0 / peak : 1.0;
  for (auto v : in) out.push_back(std::trunc((v - mean) * scale));
  return out;
}

std::vector<double> Stretch(const std::vector<double>& samples, std::int64_t first, std::int64_t count) {
  std::vector<double> out;
  for (std::int64_t i = std::max<std::int64_t>(first, 0);
       i < first + count && i < static_cast<std::int64_t>(samples.size()); ++i)
    out.push_back(samples[static_cast<std::size_t>(i)]);
  return out;
}

struct Pair {
  const char* word;
  const char* replaced;  // one vowel changed
};

// Marks of every model segment for one learner sound.
std::vector<int> MarksOf(const SpokenWord& model, const std::vector<double>& model_samples, const SpokenWord& learner,
                         const valuation::Settings& settings) {
  std::vector<double> user_samples = Normalised(learner.Samples, static_cast<std::size_t>(learner.Rate * 3 / 10));
  // The recording runs a second past the word, as a timed recording does.
  user_samples.resize(user_samples.size() + static_cast<std::size_t>(learner.Rate), 0.0);
  const TestWave model_sound(model_samples, model.Rate, false), user_sound(user_samples, learner.Rate, false);
  valuation::Session session;
  double shift = 0.0;
  valuation::FindShift(model_sound.Data(), user_sound.Data(), settings, session, shift);
  std::vector<int> marks;
  for (const SpokenPhoneme& p : model.Phonemes) {
    const auto ms_to = [](int rate, double ms) {
      return static_cast<std::int64_t>(std::nearbyint(rate * ms / 1000.0));
    };
    const TestWave model_part(
        Stretch(model_samples, ms_to(model.Rate, p.StartMs), ms_to(model.Rate, p.EndMs - p.StartMs)), 0, true);
    const TestWave user_part(
        Stretch(user_samples, ms_to(learner.Rate, shift + p.StartMs), ms_to(learner.Rate, p.EndMs - p.StartMs)), 0,
        true);
    TPhonSegment segment{};
    valuation::MarkSegment(model_part.Data(), user_part.Data(), settings, session, segment);
    marks.push_back(segment.Mark);
  }
  return marks;
}

// Probability that a correct segment's mark is above a replaced one's (ties count half).
double RocAuc(const std::vector<int>& positives, const std::vector<int>& negatives) {
  double wins = 0.0;
  for (int p : positives)
    for (int n : negatives) wins += p > n ? 1.0 : p == n ? 0.5 : 0.0;
  return positives.empty() || negatives.empty() ? 0.0
                                                : wins / (static_cast<double>(positives.size()) * negatives.size());
}

double Mean(const std::vector<int>& v) {
  double s = 0.0;
  for (int x : v) s += x;
  return v.empty() ? 0.0 : s / static_cast<double>(v.size());
}

}  // namespace

int main(int argc, char** argv) {
  valuation::Settings settings;
  if (argc > 1) {
    std::string error;
    if (!valuation::LoadSettings(argv[1], settings, error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 2;
    }
  }
  const Pair pairs[] = {{"кот", "кит"}, {"дом", "дым"}, {"нос", "нас"},   {"сок", "сук"},
                        {"лук", "лак"}, {"мир", "мор"}, {"сыр", "сор"},   {"пол", "пил"},
                        {"мак", "мук"}, {"лес", "лис"}, {"вода", "веда"}, {"рука", "рика"}};
  const char* model_voice = "ru";
  const int model_speed = 140;
  const std::pair<const char*, int> learners[] = {{"ru+f2", 140}, {"ru+m3", 120},    {"ru+f4", 160},
                                                  {"ru+m5", 140}, {"ru+klatt", 140}, {"ru+m1", 170}};
  Speaker speaker;
  std::vector<int> correct_all, correct_vowel, replaced_vowel;
  for (const Pair& pair : pairs) {
    const SpokenWord model = speaker.Speak(pair.word, model_voice, model_speed);
    const SpokenWord model_replaced = speaker.Speak(pair.replaced, model_voice, model_speed);
    // The replaced vowel: the first phoneme that differs between the two words in one voice.
    std::size_t vowel = model.Phonemes.size();
    for (std::size_t i = 0; i < model.Phonemes.size() && i < model_replaced.Phonemes.size(); ++i)
      if (model.Phonemes[i].Name != model_replaced.Phonemes[i].Name) {
        vowel = i;
        break;
      }
    if (vowel == model.Phonemes.size()) {
      std::fprintf(stderr, "no differing phoneme in %s / %s\n", pair.word, pair.replaced);
      continue;
    }
    const std::vector<double> model_samples = Normalised(model.Samples, 0);
    for (const auto& [voice, speed] : learners) {
      const std::vector<int> same = MarksOf(model, model_samples, speaker.Speak(pair.word, voice, speed), settings);
      const std::vector<int> other =
          MarksOf(model, model_samples, speaker.Speak(pair.replaced, voice, speed), settings);
      correct_all.insert(correct_all.end(), same.begin(), same.end());
      correct_vowel.push_back(same[vowel]);
      replaced_vowel.push_back(other[vowel]);
      std::printf("%-6s %-6s %-9s %3d  vowel %-3s same %2d replaced %2d  all:", pair.word, pair.replaced, voice, speed,
                  model.Phonemes[vowel].Name.c_str(), same[vowel], other[vowel]);
      for (int m : same) std::printf(" %d", m);
      std::printf("\n");
    }
  }
  const double mean_same = Mean(correct_all), mean_replaced = Mean(replaced_vowel);
  const double auc = RocAuc(correct_vowel, replaced_vowel);
  const double auc_all = RocAuc(correct_all, replaced_vowel);
  std::printf("\nsame word, other voice: mean segment mark %.2f (target >= 7)\n", mean_same);
  std::printf("same word, the vowel segment: mean mark %.2f\n", Mean(correct_vowel));
  std::printf("replaced vowel: mean mark of that segment %.2f (target <= 4)\n", mean_replaced);
  std::printf("ROC AUC, vowel segment correct vs replaced: %.3f (target >= 0.9)\n", auc);
  std::printf("ROC AUC, every correct segment vs replaced: %.3f\n", auc_all);
  return mean_same >= 7.0 && mean_replaced <= 4.0 && auc >= 0.9 ? 0 : 1;
}
