// Quality of the valuation library's marks, measured from outside as the program gets them: the
// built valuation.so loaded with dlopen, the learner's recording made as a timed recording is
// (the word some time after the start, the recording running its planned length), normalised
// as the program normalises it, aligned by PrepareData and marked segment by segment with the
// program's cutting of the parts and its rule that a negative shift gives no mark.
//
// Models: Russian and English words in espeak-ng's default voices, labelled by phoneme. Learners:
// the same word and the word with one vowel replaced (a minimal pair, the stress where it was;
// the mark looked at is that vowel's), in other espeak-ng voices and speeds (two children's among
// them), in voices not made by espeak-ng (festival's Russian voice and flite's English voices,
// built from recordings of people) at other speeds and with the vocal tract of another speaker
// (every frequency scaled), each also under noise floors, dither, clipping, other levels,
// silence before the word, other recording rates, and what a real microphone adds (a constant
// offset, mains hum, a room's echo, a headset's narrow band, a microphone's hiss or a room's low
// rumble close under the word); and recordings without speech.
//
// A pair whose two words one learner voice says with the same vowel (their formants, as the
// library reads them, nearly equal) is no test for that voice: the clean figures are also given
// without such items, apart from the headline figures, which keep every item.
//
// Usage: bench_valuation_quality [valuation.so] [-v]. Prints the figures; exits 1 when a target
// is missed.
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "demo/tools/espeak_words.h"
#include "tests/valuation/test_wave.h"
#include "valuation/valuation.h"

namespace {

using Samples = std::vector<double>;

struct Sound {
  int Rate = 0;
  Samples Data;
};

// ---- The library as the program loads it -------------------------------------------------------

struct Library {
  void* Handle = nullptr;
  TPrepareData Prepare = nullptr;
  TValuationVowel Vowel = nullptr;
  TMarkCommon Common = nullptr;
  TLoadFilters LoadFilters = nullptr;
  TShowForm Show = nullptr;
  explicit Library(const std::string& path) {
    Handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (Handle == nullptr) return;
    Prepare = reinterpret_cast<TPrepareData>(dlsym(Handle, "PrepareData"));
    Vowel = reinterpret_cast<TValuationVowel>(dlsym(Handle, "ValuationVowel"));
    Common = reinterpret_cast<TMarkCommon>(dlsym(Handle, "MarkCommon"));
    LoadFilters = reinterpret_cast<TLoadFilters>(dlsym(Handle, "LoadFilters"));
    Show = reinterpret_cast<TShowForm>(dlsym(Handle, "ShowForm"));
  }
  ~Library() {
    if (Handle != nullptr) dlclose(Handle);
  }
  bool Ready() const { return Prepare && Vowel && Common && LoadFilters; }
};

// The segment array as the program holds it: a counted block of records with their names.
class SegmentArray {
 public:
  SegmentArray(const std::vector<std::string>& names, const std::vector<std::pair<double, double>>& times)
      : names_(names.size()), block_(sizeof(TCountedHead) + names.size() * sizeof(TPhonSegment)) {
    auto* head = reinterpret_cast<TCountedHead*>(block_.data());
    *head = {-1, static_cast<std::int32_t>(names.size())};
    for (std::size_t i = 0; i < names.size(); ++i) {
      names_[i].resize(sizeof(TCountedHead) + names[i].size() + 1);
      auto* name_head = reinterpret_cast<TCountedHead*>(names_[i].data());
      *name_head = {-1, static_cast<std::int32_t>(names[i].size())};
      std::memcpy(names_[i].data() + sizeof(TCountedHead), names[i].c_str(), names[i].size() + 1);
      TPhonSegment& r = Records()[i];
      r.Name = names_[i].data() + sizeof(TCountedHead);
      r.SoundType = 2;
      r.StartMs = times[i].first;
      r.EndMs = times[i].second;
      r.BorderMs = times[i].second;
    }
  }
  TPhonSegment* Records() { return reinterpret_cast<TPhonSegment*>(block_.data() + sizeof(TCountedHead)); }
  std::size_t Count() const { return names_.size(); }

 private:
  std::vector<std::vector<char>> names_;
  std::vector<unsigned char> block_;
};

// The program's normalisation of a recording: the first 40 ms left out, the mean removed, the
// level taken below the few loudest peaks and scaled to full range.
Samples NormaliseAsTheProgram(const std::vector<std::int32_t>& recording, int rate) {
  const std::int64_t skip = std::llrint(rate * 0.04);
  std::vector<std::int32_t> s;
  if (static_cast<std::int64_t>(recording.size()) > skip) s.assign(recording.begin() + skip, recording.end());
  double sum = 0.0;
  for (auto v : s) sum += v;
  const std::int32_t mean = s.empty() ? 0 : static_cast<std::int32_t>(std::nearbyint(sum / s.size()));
  std::int32_t peak = 0;
  for (auto v : s) peak = std::max({peak, v - mean, -(v - mean)});
  std::array<std::int32_t, 20> counters{};
  std::array<std::int32_t, 3> window{};
  std::int64_t peaks = 0;
  for (std::int64_t i = 0; i + 2 < static_cast<std::int64_t>(s.size()); ++i) {
    const std::int32_t v = s[i] - mean;
    window = {window[1], window[2], v};
    const bool is_peak =
        window[1] > 0 ? window[1] > window[0] && window[1] > window[2] : window[1] < window[0] && window[1] < window[2];
    if (is_peak && peak > 0) {
      ++counters[std::min<std::size_t>(19, static_cast<std::size_t>(std::nearbyint(std::abs(v) * 19.0 / peak)))];
      ++peaks;
    }
  }
  int k = 0;
  while (k < 19 && counters[19 - k] < peaks * 0.0005) ++k;
  std::int32_t level = peak;
  if (k > 0) {
    const double limit = peak - peak / static_cast<double>(20 - k);
    level = 0;
    for (auto v : s)
      if (std::abs(v - mean) <= limit) level = std::max(level, std::abs(v - mean));
  }
  Samples out;
  out.reserve(s.size());
  for (auto sample : s) {
    const std::int32_t v = sample - mean;
    std::int32_t o = v;
    if (v > level)
      o = 32767;
    else if (v < -level)
      o = -32767;
    else if (level != 0)
      o = static_cast<std::int32_t>(std::trunc(v * (32767.0 / level)));
    out.push_back(std::clamp(o, -32768, 32767));
  }
  return out;
}

Samples Stretch(const Samples& s, std::int64_t first, std::int64_t count) {
  if (first < 0) count += first, first = 0;
  count = std::clamp<std::int64_t>(count, 0, std::max<std::int64_t>(0, static_cast<std::int64_t>(s.size()) - first));
  return Samples(s.begin() + first, s.begin() + first + count);
}

struct Model {
  std::string Word;
  Sound Voice;
  std::vector<std::string> Names;
  std::vector<std::pair<double, double>> Times;  // ms
};

struct Marks {
  std::vector<int> Segment;
  int Common = -1;
  double Shift = 0.0;
};

// The program's valuation of a sound of type 2 after a timed recording.
Marks Valuate(const Library& lib, const Model& model, const Samples& user, int user_rate) {
  const TestWave model_wave(model.Voice.Data, model.Voice.Rate), user_wave(user, user_rate);
  Marks marks;
  lib.Prepare(&model_wave.Data(), &user_wave.Data(), 2, &marks.Shift);
  SegmentArray segments(model.Names, model.Times);
  const double user_ms = std::nearbyint(1000.0 * user.size() / user_rate);
  auto to = [](int rate, double ms) { return static_cast<std::int64_t>(std::nearbyint(rate * ms / 1000.0)); };
  for (std::size_t i = 0; i < segments.Count(); ++i) {
    TPhonSegment& r = segments.Records()[i];
    if (marks.Shift >= 0 && marks.Shift + r.EndMs - r.StartMs < user_ms) {
      const TestWave model_part(
          Stretch(model.Voice.Data, to(model.Voice.Rate, r.StartMs), to(model.Voice.Rate, r.EndMs - r.StartMs)), 0,
          true);
      const TestWave user_part(
          Stretch(user, to(user_rate, marks.Shift + r.StartMs), to(user_rate, r.EndMs - r.StartMs)), 0, true);
      lib.Vowel(&model_part.Data(), &user_part.Data(), &r);
    } else {
      r.Mark = -1;
    }
    if (r.Mark > 10) r.Mark = 10;
    marks.Segment.push_back(r.Mark);
  }
  marks.Common = lib.Common(segments.Records());
  if (std::getenv("VALUATION_SHOW") != nullptr) lib.Show();
  return marks;
}

// The learner's F1 and F2 of segment `index` in the last valuation, as the library's window
// reports them in its log when no display is there; {0, 0} when the segment was read without
// formants. Used only to tell whether a voice says the two words of a pair with two vowels.
std::array<double, 2> LastFormants(const Library& lib, std::size_t index, const std::string& log_path) {
  std::array<double, 2> out{0.0, 0.0};
  if (lib.Show == nullptr) return out;
  const char* kept = std::getenv("RUSQOR_VALUATION_LOG");
  const std::string previous = kept == nullptr ? std::string() : kept;
  std::remove(log_path.c_str());
  setenv("RUSQOR_VALUATION_LOG", log_path.c_str(), 1);
  lib.Show();
  if (kept == nullptr)
    unsetenv("RUSQOR_VALUATION_LOG");
  else
    setenv("RUSQOR_VALUATION_LOG", previous.c_str(), 1);
  std::ifstream in(log_path);
  const std::string wanted = "segment " + std::to_string(index) + " \"";
  for (std::string line; std::getline(in, line);) {
    if (line.find(wanted) == std::string::npos) continue;
    const std::size_t at = line.find(", formants ");
    double f1 = 0.0, f2 = 0.0;
    if (at != std::string::npos && std::sscanf(line.c_str() + at, ", formants %lf/%lf/", &f1, &f2) == 2) out = {f1, f2};
  }
  std::remove(log_path.c_str());
  return out;
}

// ---- Voices ---------------------------------------------------------------------------------------

Sound FromInt16(const std::vector<std::int16_t>& s, int rate) {
  Sound out{rate, {}};
  out.Data.assign(s.begin(), s.end());
  return out;
}

Sound ReadWav(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
  Sound out;
  std::size_t at = 12;
  while (at + 8 <= bytes.size()) {
    std::uint32_t size = 0;
    std::memcpy(&size, bytes.data() + at + 4, 4);
    if (std::memcmp(bytes.data() + at, "fmt ", 4) == 0) std::memcpy(&out.Rate, bytes.data() + at + 12, 4);
    if (std::memcmp(bytes.data() + at, "data", 4) == 0) {
      size = std::min<std::uint32_t>(size, static_cast<std::uint32_t>(bytes.size() - at - 8));
      for (std::size_t i = 0; i + 1 < size; i += 2) {
        std::int16_t v = 0;
        std::memcpy(&v, bytes.data() + at + 8 + i, 2);
        out.Data.push_back(v);
      }
    }
    at += 8 + size + (size & 1);
  }
  return out;
}

// espeak-ng's vowels (Russian and English): their names begin with one of these letters.
bool IsVowel(const std::string& phoneme) {
  return !phoneme.empty() && std::string_view("aeiouyAEIOUVY03@&").find(phoneme[0]) != std::string_view::npos;
}

bool Have(const char* program) {
  return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

std::string TempPath(const std::string& name) {
  return "/tmp/valuation_quality_" + std::to_string(getpid()) + "_" + name;
}

// The word with the stress mark of festival's Russian voice ("+" before the stressed vowel)
// taken from the word as written here (a "'" after the stressed vowel), and without it for
// espeak-ng, which stresses these words right by itself. Unmarked, festival's letter-to-sound
// rules take the vowel of some one-syllable words for an unstressed one and reduce it (кот
// said as кат), so its learner would say another vowel than the word's.
std::string Unstressed(const std::string& word) {
  std::string out;
  for (char c : word)
    if (c != '\'') out += c;
  return out;
}

std::string FestivalStressed(const std::string& word) {
  const std::size_t mark = word.find('\'');
  if (mark == std::string::npos || mark < 2) return word;
  // The vowels here are two-byte UTF-8 letters.
  return word.substr(0, mark - 2) + "+" + word.substr(mark - 2, 2) + word.substr(mark + 1);
}

// festival's Russian voice (unit selection from one man's recordings; it keeps the recorded
// durations).
Sound Festival(const std::string& word) {
  static std::map<std::string, Sound> spoken;
  if (auto found = spoken.find(word); found != spoken.end()) return found->second;
  const std::string text = TempPath("word.txt"), wav = TempPath("word.wav");
  std::ofstream(text) << FestivalStressed(word) << "\n";
  const std::string command =
      "text2wave -eval '(voice_msu_ru_nsh_clunits)' " + text + " -o " + wav + " >/dev/null 2>&1";
  Sound s;
  if (std::system(command.c_str()) == 0) s = ReadWav(wav);
  std::remove(text.c_str());
  std::remove(wav.c_str());
  return spoken[word] = s;
}

// flite's English voices (diphones and statistical voices from recordings of people).
Sound Flite(const std::string& word, const std::string& voice, double stretch) {
  const std::string wav = TempPath("flite.wav");
  const std::string command = "flite -voice " + voice + " --setf duration_stretch=" + std::to_string(stretch) +
                              " -t '" + word + "' -o " + wav + " >/dev/null 2>&1";
  Sound s;
  if (std::system(command.c_str()) == 0) s = ReadWav(wav);
  std::remove(wav.c_str());
  return s;
}

// Band-limited resampling with a windowed sinc.
Samples Resample(const Samples& in, double from, double to) {
  if (from == to) return in;
  const double ratio = to / from, cutoff = std::min(1.0, ratio);
  const auto n = static_cast<std::size_t>(std::floor(in.size() * ratio));
  Samples out(n);
  constexpr int kTaps = 24;
  for (std::size_t i = 0; i < n; ++i) {
    const double x = i / ratio;
    const auto centre = static_cast<std::int64_t>(std::floor(x));
    double sum = 0.0;
    for (std::int64_t k = centre - kTaps / cutoff; k <= centre + kTaps / cutoff; ++k) {
      if (k < 0 || k >= static_cast<std::int64_t>(in.size())) continue;
      const double t = (x - k) * cutoff;
      const double sinc = t == 0.0 ? 1.0 : std::sin(std::numbers::pi * t) / (std::numbers::pi * t);
      const double w = 0.5 + 0.5 * std::cos(std::numbers::pi * std::clamp(t / kTaps, -1.0, 1.0));
      sum += in[static_cast<std::size_t>(k)] * sinc * w * cutoff;
    }
    out[i] = sum;
  }
  return out;
}

// Another speaker's vocal tract: every frequency scaled by factor (formants and pitch), the
// duration by 1 / factor.
Sound Tract(const Sound& s, double factor) { return {s.Rate, Resample(s.Data, s.Rate * factor, s.Rate)}; }

// Noise through a voice's resonances: a filter of two-pole resonators in series at `hz`, each
// `width` Hz wide, each normalised to about unit gain at its peak.
std::function<double(double, int)> Resonators(std::vector<double> hz, double width) {
  return [hz = std::move(hz), width, state = std::vector<std::array<double, 2>>()](double x, int rate) mutable {
    state.resize(hz.size(), {0.0, 0.0});
    for (std::size_t k = 0; k < hz.size(); ++k) {
      const double r = std::exp(-std::numbers::pi * width / rate);
      const double c = 2.0 * r * std::cos(2.0 * std::numbers::pi * hz[k] / rate);
      const double y = (1.0 - r) * x + c * state[k][0] - r * r * state[k][1];
      state[k] = {y, state[k][0]};
      x = y;
    }
    return x;
  };
}

// ---- Recordings -----------------------------------------------------------------------------------

struct Condition {
  std::string Name;
  double DelayMs = 300.0;
  int Rate = 22050;
  double NoiseDbfs = -200.0;  // white noise over the whole recording
  bool Dither = false;
  double Gain = 1.0;        // on the word at -3 dBFS; samples clip at full scale
  double Offset = 0.0;      // a constant added to every sample, in steps
  double HumDbfs = -200.0;  // mains hum: 50 Hz at this level, with its odd harmonics
  double ReverbMs = 0.0;    // a room's echo: the time its tail takes to fall by 60 dB
  int DeviceRate = 0;       // a headset's own rate, when it is below the recording's
  double NoisePole = 0.0;   // the noise through a one-pole low-pass (a room's rumble, a fan), its RMS kept
};

// The recording device's samples: the word `delay` after the start, for the planned length of a
// timed recording of the model (longer when the word would not fit).
std::vector<std::int32_t> Record(const Sound& word, const Condition& c, double model_ms, std::mt19937& random) {
  Samples w = c.DeviceRate > 0 ? Resample(Resample(word.Data, word.Rate, c.DeviceRate), c.DeviceRate, c.Rate)
                               : Resample(word.Data, word.Rate, c.Rate);
  double peak = 1.0;
  for (double v : w) peak = std::max(peak, std::abs(v));
  for (double& v : w) v *= 23197.0 / peak * c.Gain;
  const double planned_ms = (static_cast<int>(model_ms) / 1000 + 1) * 1000 + 300;
  const auto delay = static_cast<std::size_t>(c.DelayMs * c.Rate / 1000);
  const std::size_t length =
      std::max(static_cast<std::size_t>(planned_ms * c.Rate / 1000), delay + w.size() + c.Rate / 10);
  Samples r(length, 0.0);
  std::copy(w.begin(), w.end(), r.begin() + static_cast<std::ptrdiff_t>(delay));
  if (c.ReverbMs > 0) {
    // Late reflections from 5 ms on: noise under an exponential decay, added to the direct sound.
    std::normal_distribution<double> tap(0.0, 0.05);
    const auto taps = static_cast<std::size_t>(c.ReverbMs * c.Rate / 1000);
    const auto first = static_cast<std::size_t>(c.Rate / 200);
    std::vector<double> tail(taps, 0.0);
    for (std::size_t k = first; k < taps; ++k)
      tail[k] = tap(random) * std::pow(10.0, -3.0 * static_cast<double>(k) / static_cast<double>(taps));
    Samples wet(r.size(), 0.0);
    for (std::size_t i = 0; i < r.size(); ++i) {
      if (r[i] == 0.0) continue;
      for (std::size_t k = first; k < taps && i + k < r.size(); ++k) wet[i + k] += r[i] * tail[k];
    }
    for (std::size_t i = 0; i < r.size(); ++i) r[i] += wet[i];
  }
  std::normal_distribution<double> noise(0.0, 32767.0 * std::pow(10.0, c.NoiseDbfs / 20.0));
  std::uniform_int_distribution<int> step(-1, 1);
  std::vector<std::int32_t> out(length);
  double low_passed = 0.0;
  for (std::size_t i = 0; i < length; ++i) {
    double v = r[i];
    if (c.NoiseDbfs > -150) {
      low_passed = c.NoisePole * low_passed + noise(random);
      v += low_passed * std::sqrt(1.0 - c.NoisePole * c.NoisePole);
    }
    if (c.Dither) v += step(random);
    v += c.Offset;
    if (c.HumDbfs > -150) {
      const double t = static_cast<double>(i) / c.Rate, a = 32767.0 * std::pow(10.0, c.HumDbfs / 20.0);
      for (int h = 1; h <= 7; h += 2) v += a / h * std::sin(2.0 * std::numbers::pi * 50.0 * h * t);
    }
    out[i] = static_cast<std::int32_t>(std::clamp(std::nearbyint(v), -32768.0, 32767.0));
  }
  return out;
}

double RocAuc(const std::vector<int>& positives, const std::vector<int>& negatives) {
  double wins = 0.0;
  for (int p : positives)
    for (int n : negatives) wins += p > n ? 1.0 : p == n ? 0.5 : 0.0;
  return positives.empty() || negatives.empty() ? 0.0
                                                : wins / (static_cast<double>(positives.size()) * negatives.size());
}

struct Tally {
  std::vector<int> Same, Replaced;
  int PairsWon2 = 0, Pairs = 0;  // wins count 2, ties 1
  int Unmarked = 0, Words = 0;
  void Add(int same, int replaced, bool same_unmarked, bool replaced_unmarked) {
    Same.push_back(same);
    Replaced.push_back(replaced);
    PairsWon2 += same > replaced ? 2 : same == replaced ? 1 : 0;
    ++Pairs;
    Unmarked += same_unmarked + replaced_unmarked;
    Words += 2;
  }
  void Add(const Tally& t) {
    Same.insert(Same.end(), t.Same.begin(), t.Same.end());
    Replaced.insert(Replaced.end(), t.Replaced.begin(), t.Replaced.end());
    PairsWon2 += t.PairsWon2;
    Pairs += t.Pairs;
    Unmarked += t.Unmarked;
    Words += t.Words;
  }
  double Auc() const { return RocAuc(Same, Replaced); }
  double Paired() const { return Pairs == 0 ? 0.0 : PairsWon2 / (2.0 * Pairs); }
};

double Mean(const std::vector<int>& v) {
  double s = 0.0;
  for (int x : v) s += x;
  return v.empty() ? 0.0 : s / static_cast<double>(v.size());
}

struct Learner {
  std::string Name;
  bool OtherSynthesiser = false;
  std::function<Sound(const std::string& word)> Speak;
};

struct Language {
  const char* Code;  // espeak-ng voice of the model
  std::vector<std::pair<const char*, const char*>> Pairs;
  std::vector<Learner> Learners;
};

}  // namespace

int main(int argc, char** argv) {
  std::string library_path = RUSQOR_VALUATION_LIBRARY;
  bool verbose = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-v") == 0)
      verbose = true;
    else
      library_path = argv[i];
  }
  Library lib(library_path);
  if (!lib.Ready()) {
    std::fprintf(stderr, "cannot load %s: %s\n", library_path.c_str(), dlerror());
    return 2;
  }
  const std::string filters = RUSQOR_SOURCE_DIR "/demo/Filters.xml";
  lib.LoadFilters(std::u16string(filters.begin(), filters.end()).c_str());
  Speaker speaker;
  const bool festival = Have("text2wave"), flite = Have("flite");
  if (!festival) std::printf("festival's text2wave is missing: its Russian voice is left out\n");
  if (!flite) std::printf("flite is missing: its English voices are left out\n");

  auto espeak = [&speaker](const char* voice, int speed) {
    return [&speaker, voice, speed](const std::string& w) {
      const SpokenWord s = speaker.Speak(Unstressed(w), voice, speed);
      return FromInt16(s.Samples, s.Rate);
    };
  };
  std::vector<Language> languages;
  {
    Language ru{"ru",
                // Stressed vowels marked with "'" after them; each pair keeps the stress where it was.
                {{"ко'т", "ки'т"},
                 {"до'м", "ды'м"},
                 {"но'с", "на'с"},
                 {"со'к", "су'к"},
                 {"лу'к", "ла'к"},
                 {"ми'р", "мо'р"},
                 {"сы'р", "со'р"},
                 {"по'л", "пи'л"},
                 {"ма'к", "му'к"},
                 {"ле'с", "ли'с"},
                 {"ла'па", "ли'па"},
                 {"рука'", "река'"}},
                {}};
    ru.Learners = {{"ru+f2 140", false, espeak("ru+f2", 140)},
                   {"ru+m3 120", false, espeak("ru+m3", 120)},
                   {"ru+f4 160", false, espeak("ru+f4", 160)},
                   {"ru+klatt 140", false, espeak("ru+klatt", 140)},
                   // A child: a woman's voice with every frequency 1.3 times as high.
                   {"ru+f4 130 child x1.3", false,
                    [say = espeak("ru+f4", 130)](const std::string& w) { return Tract(say(w), 1.3); }}};
    if (festival) {
      ru.Learners.push_back({"festival", true, [](const std::string& w) { return Festival(w); }});
      ru.Learners.push_back(
          {"festival fast x1.15", true, [](const std::string& w) { return Tract(Festival(w), 1.15); }});
      ru.Learners.push_back({"festival x0.9", true, [](const std::string& w) { return Tract(Festival(w), 0.9); }});
    }
    languages.push_back(std::move(ru));
    Language en{"en",
                {{"bit", "bat"},
                 {"bed", "bad"},
                 {"cat", "cut"},
                 {"hot", "hat"},
                 {"pin", "pun"},
                 {"sit", "set"},
                 {"ship", "shop"},
                 {"luck", "lock"},
                 {"cap", "cop"},
                 {"feet", "fought"}},
                {}};
    en.Learners = {{"en+f3 150", false, espeak("en+f3", 150)},
                   {"en+m4 125", false, espeak("en+m4", 125)},
                   {"en+f3 150 child x1.25", false,
                    [say = espeak("en+f3", 150)](const std::string& w) { return Tract(say(w), 1.25); }}};
    if (flite) {
      en.Learners.push_back({"flite slt", true, [](const std::string& w) { return Flite(w, "slt", 1.0); }});
      en.Learners.push_back({"flite rms slow", true, [](const std::string& w) { return Flite(w, "rms", 1.3); }});
      en.Learners.push_back({"flite awb", true, [](const std::string& w) { return Flite(w, "awb", 0.85); }});
      en.Learners.push_back(
          {"flite kal16 x1.12", true, [](const std::string& w) { return Tract(Flite(w, "kal16", 1.0), 1.12); }});
    }
    languages.push_back(std::move(en));
  }

  const std::vector<Condition> conditions = {
      {"clean"},
      {"noise -60 dBFS", 300, 22050, -60},
      {"noise -50 dBFS", 300, 22050, -50},
      {"dither one step", 300, 22050, -200, true},
      {"dither at -20 dB", 300, 22050, -200, true, 0.1},
      {"clipped x10", 300, 22050, -200, false, 10.0},
      {"level -20 dB", 300, 22050, -200, false, 0.1},
      {"level +10 dB", 300, 22050, -200, false, 3.162},
      {"word at 0 ms", 0},
      {"word at 600 ms", 600},
      {"word at 1000 ms", 1000},
      {"rate 8 kHz", 300, 8000},
      {"rate 16 kHz", 300, 16000},
      {"rate 44.1 kHz", 300, 44100},
      {"offset +1000", 300, 22050, -200, false, 1.0, 1000.0},
      {"hum -40 dBFS", 300, 22050, -200, false, 1.0, 0.0, -40.0},
      {"echo 300 ms", 300, 22050, -200, false, 1.0, 0.0, -200.0, 300.0},
      {"headset at 8 kHz", 300, 22050, -200, false, 1.0, 0.0, -200.0, 0.0, 8000},
      {"headset at 16 kHz", 300, 22050, -200, false, 1.0, 0.0, -200.0, 0.0, 16000},
      // A quiet voice over a microphone's hiss: the word's peak 22 dB above the hiss.
      {"hiss -25 dBFS", 300, 22050, -25},
      // A room's rumble, 22 dB below the word's peak: its power lies below 400 Hz, where a voice's does.
      {"rumble -25 dBFS", 300, 22050, -25, false, 1.0, 0.0, -200.0, 0.0, 0, 0.9},
  };
  std::map<std::string, Tally> by_condition, by_learner;
  // Per condition, apart: learners in espeak-ng voices and learners not made by it.
  std::map<std::string, std::array<Tally, 2>> by_condition_synth;
  Tally other_synth_clean, same_synth_clean, other_synth_distinct, same_synth_distinct;
  std::vector<std::string> not_distinct;
  constexpr double kSameVowel = 0.1;
  const std::string log_path = TempPath("log.txt");
  int nonspeech_marked_above_1 = 0, nonspeech_recordings = 0, nonspeech_common_above_1 = 0;
  std::mt19937 random(12345);
  for (const Language& language : languages) {
    for (const auto& [word, replaced] : language.Pairs) {
      if (const char* only = std::getenv("VALUATION_WORD"); only != nullptr && Unstressed(word) != only) continue;
      const SpokenWord model_word = speaker.Speak(Unstressed(word), language.Code, 140);
      const SpokenWord model_replaced = speaker.Speak(Unstressed(replaced), language.Code, 140);
      // The vowel that differs: a consonant before it may differ too (softened before и), but
      // the mark looked at is the vowel's.
      std::size_t vowel = model_word.Phonemes.size();
      for (std::size_t i = 0; i < model_word.Phonemes.size() && i < model_replaced.Phonemes.size(); ++i)
        if (model_word.Phonemes[i].Name != model_replaced.Phonemes[i].Name && IsVowel(model_word.Phonemes[i].Name)) {
          vowel = i;
          break;
        }
      if (vowel == model_word.Phonemes.size()) {
        std::fprintf(stderr, "no differing phoneme in %s / %s\n", word, replaced);
        continue;
      }
      Model model{word, FromInt16(model_word.Samples, model_word.Rate), {}, {}};
      for (const SpokenPhoneme& p : model_word.Phonemes) {
        model.Names.push_back(p.Name);
        model.Times.emplace_back(p.StartMs, p.EndMs);
      }
      const double model_ms = 1000.0 * model.Voice.Data.size() / model.Voice.Rate;
      for (const Learner& learner : language.Learners) {
        const Sound same = learner.Speak(word), other = learner.Speak(replaced);
        if (same.Data.empty() || other.Data.empty()) {
          std::fprintf(stderr, "%s said nothing for %s / %s\n", learner.Name.c_str(), word, replaced);
          continue;
        }
        for (const Condition& c : conditions) {
          if (const char* only = std::getenv("VALUATION_CONDITION"); only != nullptr && c.Name != only) continue;
          const bool clean = c.Name == "clean";
          const Marks a = Valuate(lib, model, NormaliseAsTheProgram(Record(same, c, model_ms, random), c.Rate), c.Rate);
          const std::array<double, 2> same_formants =
              clean ? LastFormants(lib, vowel, log_path) : std::array<double, 2>{};
          const Marks b =
              Valuate(lib, model, NormaliseAsTheProgram(Record(other, c, model_ms, random), c.Rate), c.Rate);
          const std::array<double, 2> other_formants =
              clean ? LastFormants(lib, vowel, log_path) : std::array<double, 2>{};
          auto unmarked = [](const Marks& m) { return m.Common < 0; };
          Tally t;
          t.Add(a.Segment[vowel], b.Segment[vowel], unmarked(a), unmarked(b));
          by_condition[c.Name].Add(t);
          by_condition_synth[c.Name][learner.OtherSynthesiser ? 1 : 0].Add(t);
          if (clean) {
            by_learner[learner.Name].Add(t);
            (learner.OtherSynthesiser ? other_synth_clean : same_synth_clean).Add(t);
            // A pair is no test for a voice that says both words with one vowel: its two vowels
            // read within kSameVowel of each other (F1 and F2, in the logarithm of frequency).
            // Such items stay in the headline figures and are reported apart.
            const bool measured =
                same_formants[0] > 0 && same_formants[1] > 0 && other_formants[0] > 0 && other_formants[1] > 0;
            const double apart = measured ? std::hypot(std::log(same_formants[0] / other_formants[0]),
                                                       std::log(same_formants[1] / other_formants[1]))
                                          : 1.0;
            if (apart < kSameVowel) {
              char line[256];
              std::snprintf(line, sizeof line,
                            "  %-6s %-7s %-20s %4.0f/%4.0f against %4.0f/%4.0f Hz (%.3f), marks %d/%d", word, replaced,
                            learner.Name.c_str(), same_formants[0], same_formants[1], other_formants[0],
                            other_formants[1], apart, a.Segment[vowel], b.Segment[vowel]);
              not_distinct.push_back(line);
            } else {
              (learner.OtherSynthesiser ? other_synth_distinct : same_synth_distinct).Add(t);
            }
          }
          if (verbose || (c.Name == "clean" && a.Segment[vowel] <= b.Segment[vowel])) {
            std::printf("%-5s %-6s %-18s %-16s vowel %-3s same %2d replaced %2d shift %6.0f/%6.0f  all:", word,
                        replaced, learner.Name.c_str(), c.Name.c_str(), model.Names[vowel].c_str(), a.Segment[vowel],
                        b.Segment[vowel], a.Shift, b.Shift);
            for (int m : a.Segment) std::printf(" %d", m);
            std::printf(" |");
            for (int m : b.Segment) std::printf(" %d", m);
            std::printf("\n");
          }
        }
      }
      // Recordings without speech against this model.
      std::mt19937 murmur_random(29);
      const std::vector<std::pair<const char*, std::function<double(std::size_t, int)>>> nonspeech = {
          {"silence", [](std::size_t, int) { return 0.0; }},
          {"white noise -30 dBFS",
           [&random](std::size_t, int) { return std::normal_distribution<double>(0.0, 1036.0)(random); }},
          {"tone 440 Hz",
           [](std::size_t i, int rate) { return 16000.0 * std::sin(2 * std::numbers::pi * 440.0 * i / rate); }},
          {"hum 50 Hz and noise -60 dBFS",
           [&random](std::size_t i, int rate) {
             return 3000.0 * std::sin(2 * std::numbers::pi * 50.0 * i / rate) +
                    std::normal_distribution<double>(0.0, 32.8)(random);
           }},
          {"noise bursts 4 Hz",
           [&random](std::size_t i, int rate) {
             const double env = std::max(0.0, std::sin(2 * std::numbers::pi * 4.0 * i / rate));
             return env * std::normal_distribution<double>(0.0, 3000.0)(random);
           }},
          {"pulses 120 Hz", [](std::size_t i, int rate) { return (i % (rate / 120) == 0) ? 20000.0 : 0.0; }},
          {"chirp 200-3000 Hz",
           [](std::size_t i, int rate) {
             const double t = static_cast<double>(i) / rate;
             return 8000.0 * std::sin(2 * std::numbers::pi * (200.0 * t + 400.0 * t * t));
           }},
          {"square 200 Hz", [](std::size_t i, int rate) { return (i * 200 * 2 / rate) % 2 ? 6000.0 : -6000.0; }},
          {"vibrato tone",
           [](std::size_t i, int rate) {
             const double t = static_cast<double>(i) / rate;
             return 8000.0 *
                    std::sin(2 * std::numbers::pi * (300.0 * t + 4.0 * std::sin(2 * std::numbers::pi * 5.0 * t)));
           }},
          {"chord",
           [](std::size_t i, int rate) {
             const double t = static_cast<double>(i) / rate;
             return 4000.0 * (std::sin(2 * std::numbers::pi * 262 * t) + std::sin(2 * std::numbers::pi * 330 * t) +
                              std::sin(2 * std::numbers::pi * 392 * t));
           }},
          {"brown noise",
           [&random, b = 0.0](std::size_t, int) mutable {
             b = 0.995 * b + std::normal_distribution<double>(0.0, 300.0)(random);
             return b;
           }},
          // From a stream of their own, so that the conditions' noise stays the draw it was.
          {"murmur",
           [&murmur_random, vowel = Resonators({500.0, 1500.0, 2500.0}, 300.0)](std::size_t i, int rate) mutable {
             const double syllables = std::pow(std::sin(std::numbers::pi * 4.0 * i / rate), 2);
             return 6000.0 * syllables * vowel(std::normal_distribution<double>(0.0, 1.0)(murmur_random), rate);
           }},
          {"breath",
           [&murmur_random, breath = Resonators({1200.0, 2500.0}, 1500.0)](std::size_t i, int rate) mutable {
             const double swell = std::pow(std::sin(std::numbers::pi * 0.6 * i / rate), 2);
             return 3000.0 * swell * breath(std::normal_distribution<double>(0.0, 1.0)(murmur_random), rate);
           }},
          {"dial tones",
           [](std::size_t i, int rate) {
             const double low[] = {697.0, 770.0, 852.0, 941.0}, high[] = {1209.0, 1336.0, 1477.0};
             const std::size_t slot = i * 10 / static_cast<std::size_t>(rate);
             if (slot % 2 == 1) return 0.0;
             const double t = static_cast<double>(i) / rate;
             return 8000.0 * (std::sin(2 * std::numbers::pi * low[slot / 2 % 4] * t) +
                              std::sin(2 * std::numbers::pi * high[slot / 2 % 3] * t));
           }},
      };
      for (const auto& [name, make] : nonspeech) {
        const int rate = 22050;
        const auto length =
            static_cast<std::size_t>(((static_cast<int>(model_ms) / 1000 + 1) * 1000 + 300) * rate / 1000);
        std::vector<std::int32_t> r(length);
        for (std::size_t i = 0; i < length; ++i)
          r[i] = static_cast<std::int32_t>(std::clamp(std::nearbyint(make(i, rate)), -32768.0, 32767.0));
        const Marks m = Valuate(lib, model, NormaliseAsTheProgram(r, rate), rate);
        ++nonspeech_recordings;
        const int top = *std::max_element(m.Segment.begin(), m.Segment.end());
        if (top > 1) ++nonspeech_marked_above_1;
        if (m.Common > 1) ++nonspeech_common_above_1;
        if (verbose || top > 1) {
          std::printf("%-5s non-speech %-28s common %2d marks:", word, name, m.Common);
          for (int x : m.Segment) std::printf(" %d", x);
          std::printf("\n");
        }
      }
    }
  }

  std::printf("\n%-22s %7s %7s %9s %9s %9s   %s\n", "condition", "AUC", "paired", "mean same", "mean repl", "unmarked",
              "AUC: espeak-ng learners, others");
  bool ok = true;
  for (const Condition& c : conditions) {
    const Tally& t = by_condition[c.Name];
    const std::array<Tally, 2>& synth = by_condition_synth[c.Name];
    std::printf("%-22s %7.3f %7.3f %9.2f %9.2f %5d/%-5d %7.3f %7.3f\n", c.Name.c_str(), t.Auc(), t.Paired(),
                Mean(t.Same), Mean(t.Replaced), t.Unmarked, t.Words, synth[0].Auc(), synth[1].Auc());
    const double target = c.Name == "clean" ? 0.97 : 0.93;
    ok = ok && t.Auc() >= target && t.Unmarked == 0;
    if (c.Name == "clean") ok = ok && t.Paired() >= 0.97;
  }
  std::printf("\nclean, by learner voice:\n");
  for (const auto& [name, t] : by_learner)
    std::printf("  %-22s AUC %.3f paired %.3f mean same %.2f replaced %.2f\n", name.c_str(), t.Auc(), t.Paired(),
                Mean(t.Same), Mean(t.Replaced));
  std::printf("clean, learners in espeak-ng voices:      AUC %.3f paired %.3f\n", same_synth_clean.Auc(),
              same_synth_clean.Paired());
  std::printf("clean, learners not made by espeak-ng:    AUC %.3f paired %.3f (target >= 0.9)\n",
              other_synth_clean.Auc(), other_synth_clean.Paired());
  {
    Tally distinct = same_synth_distinct;
    distinct.Add(other_synth_distinct);
    std::printf(
        "\nclean, without the %zu items whose two words one voice says with the same vowel (F1/F2 within "
        "%.0f%%; not part of the targets):\n",
        not_distinct.size(), 100.0 * kSameVowel);
    for (const std::string& line : not_distinct) std::printf("%s\n", line.c_str());
    std::printf("  all learners:                AUC %.3f paired %.3f (%d pairs)\n", distinct.Auc(), distinct.Paired(),
                distinct.Pairs);
    std::printf("  learners in espeak-ng voices: AUC %.3f paired %.3f\n", same_synth_distinct.Auc(),
                same_synth_distinct.Paired());
    std::printf("  learners not made by it:      AUC %.3f paired %.3f\n\n", other_synth_distinct.Auc(),
                other_synth_distinct.Paired());
  }
  std::printf("non-speech recordings with a segment marked above 1: %d of %d (common mark above 1: %d)\n",
              nonspeech_marked_above_1, nonspeech_recordings, nonspeech_common_above_1);
  ok = ok && (other_synth_clean.Pairs == 0 || other_synth_clean.Auc() >= 0.9) && nonspeech_marked_above_1 == 0;
  return ok ? 0 : 1;
}
