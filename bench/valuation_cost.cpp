// Cost of a valuation through the built library as the program calls it: PrepareData on the
// model and the learner's recording, then ValuationVowel on every segment and MarkCommon. The
// cases: a word in a 2-second recording, and a 2-minute model against a 2-minute recording, each
// also recorded ten times too loud (clipped throughout its speech).
// Each case runs in a child process of its own, so the memory figure is the peak that the
// valuation adds to a process that already holds both sounds.
//
// Usage: bench_valuation_cost [valuation.so]. Prints the figures; exits 1 when a target is
// missed (2 s: under 30 ms; 2 min: under 1 s and 64 MB).
#include <dlfcn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "demo/tools/espeak_words.h"
#include "tests/valuation/test_wave.h"
#include "valuation/valuation.h"

namespace {

struct Case {
  const char* name;
  std::vector<double> model, user;
  int rate;
  std::vector<std::pair<double, double>> segments;  // ms
  double limit_ms, limit_mb;
};

long PeakKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// The counted segment array with one-letter names.
std::vector<unsigned char> Segments(const std::vector<std::pair<double, double>>& times) {
  std::vector<unsigned char> block(sizeof(TCountedHead) + times.size() * sizeof(TPhonSegment));
  auto* head = reinterpret_cast<TCountedHead*>(block.data());
  *head = {-1, static_cast<std::int32_t>(times.size())};
  auto* records = reinterpret_cast<TPhonSegment*>(head + 1);
  for (std::size_t i = 0; i < times.size(); ++i) {
    records[i].SoundType = 2;
    records[i].StartMs = times[i].first;
    records[i].EndMs = times[i].second;
  }
  return block;
}

std::vector<double> Stretch(const std::vector<double>& s, std::int64_t first, std::int64_t count) {
  first = std::clamp<std::int64_t>(first, 0, static_cast<std::int64_t>(s.size()));
  count = std::clamp<std::int64_t>(count, 0, static_cast<std::int64_t>(s.size()) - first);
  return std::vector<double>(s.begin() + first, s.begin() + first + count);
}

// Runs the valuation `runs` times; the fastest run's time, in ms.
double Valuate(void* library, const Case& c, const TestWave& model, const TestWave& user, int runs) {
  auto prepare = reinterpret_cast<TPrepareData>(dlsym(library, "PrepareData"));
  auto vowel = reinterpret_cast<TValuationVowel>(dlsym(library, "ValuationVowel"));
  auto common = reinterpret_cast<TMarkCommon>(dlsym(library, "MarkCommon"));
  auto to = [&c](double ms) { return static_cast<std::int64_t>(std::nearbyint(c.rate * ms / 1000.0)); };
  // The parts as the program cuts them, made before the clock starts.
  std::vector<unsigned char> block = Segments(c.segments);
  auto* records = reinterpret_cast<TPhonSegment*>(block.data() + sizeof(TCountedHead));
  double best = 1e300;
  for (int run = 0; run < runs; ++run) {
    const auto start = std::chrono::steady_clock::now();
    double shift = 0.0;
    prepare(&model.Data(), &user.Data(), 2, &shift);
    for (std::size_t i = 0; i < c.segments.size(); ++i) {
      const TestWave model_part(
          Stretch(c.model, to(c.segments[i].first), to(c.segments[i].second - c.segments[i].first)), 0, true);
      const TestWave user_part(
          Stretch(c.user, to(shift + c.segments[i].first), to(c.segments[i].second - c.segments[i].first)), 0, true);
      vowel(&model_part.Data(), &user_part.Data(), &records[i]);
    }
    common(records);
    best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

std::vector<double> Samples(const SpokenWord& w, double before_s, double total_s) {
  std::vector<double> out(static_cast<std::size_t>(before_s * w.Rate), 0.0);
  out.insert(out.end(), w.Samples.begin(), w.Samples.end());
  out.resize(std::max(out.size(), static_cast<std::size_t>(total_s * w.Rate)), 0.0);
  return out;
}

// The recording ten times too loud: every loud stretch cut flat at full scale.
std::vector<double> Clipped(std::vector<double> s) {
  for (double& v : s) v = std::clamp(10.0 * v, -32767.0, 32767.0);
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string path = argc > 1 ? argv[1] : RUSQOR_VALUATION_LIBRARY;
  Speaker speaker;
  std::vector<Case> cases;
  {
    const SpokenWord model = speaker.Speak("рука", "ru", 140), learner = speaker.Speak("рука", "ru+m3", 120);
    Case c{"word in a 2-second recording", Samples(model, 0, 0), Samples(learner, 0.26, 2.26), model.Rate, {}, 30, 64};
    for (const SpokenPhoneme& p : model.Phonemes) c.segments.emplace_back(p.StartMs, p.EndMs);
    cases.push_back(std::move(c));
  }
  {
    std::string text;
    while (text.size() < 3800)
      text += "Мама мыла раму, а папа читал газету у окна. Сегодня хорошая погода, и мы пойдём гулять в парк. ";
    const SpokenWord model = speaker.Speak(text, "ru", 175), learner = speaker.Speak(text, "ru+f2", 160);
    const double model_s = static_cast<double>(model.Samples.size()) / model.Rate;
    const double learner_s = static_cast<double>(learner.Samples.size()) / learner.Rate;
    Case c{
        "2-minute model, 2-minute recording", Samples(model, 0, 0), Samples(learner, 0.3, 0), model.Rate, {}, 1000, 64};
    c.model.resize(std::min(c.model.size(), static_cast<std::size_t>(120 * model.Rate)));
    c.user.resize(std::min(c.user.size(), static_cast<std::size_t>(120 * model.Rate)));
    for (const SpokenPhoneme& p : model.Phonemes)
      if (p.EndMs <= 120000) c.segments.emplace_back(p.StartMs, p.EndMs);
    std::printf("long case: model %.1f s of speech, learner %.1f s, both cut to 120 s; %zu segments\n", model_s,
                learner_s, c.segments.size());
    cases.push_back(std::move(c));
  }
  for (std::size_t i = 0, n = cases.size(); i < n; ++i) {
    Case c = cases[i];
    c.user = Clipped(c.user);
    c.name = i == 0 ? "clipped word in a 2-second recording" : "2-minute model, 2-minute recording clipped";
    cases.push_back(std::move(c));
  }
  bool ok = true;
  for (const Case& c : cases) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return 2;
    const pid_t child = fork();
    if (child == 0) {
      close(pipe_ends[0]);
      void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
      double figures[2] = {-1, -1};
      const TestWave model(c.model, c.rate), user(c.user, c.rate);
      if (library != nullptr) {
        const long before = PeakKb();
        figures[0] = Valuate(library, c, model, user, c.limit_ms < 100 ? 20 : 3);
        figures[1] = static_cast<double>(PeakKb() - before) / 1024.0;
      }
      if (write(pipe_ends[1], figures, sizeof figures) != sizeof figures) _exit(2);
      _exit(0);
    }
    close(pipe_ends[1]);
    double figures[2] = {-1, -1};
    if (read(pipe_ends[0], figures, sizeof figures) != sizeof figures) figures[0] = -1;
    close(pipe_ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (figures[0] < 0) {
      std::printf("%s: the library could not be loaded or the child failed\n", c.name);
      ok = false;
      continue;
    }
    std::printf("%-36s %8.1f ms (target < %.0f)  peak memory added %6.1f MB (target < %.0f)\n", c.name, figures[0],
                c.limit_ms, figures[1], c.limit_mb);
    ok = ok && figures[0] < c.limit_ms && figures[1] < c.limit_mb;
  }
  return ok ? 0 : 1;
}
