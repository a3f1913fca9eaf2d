// The built library as the program loads it: the six names, callable with the shared records.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "valuation/test_wave.h"
#include "valuation/valuation.h"
#include "valuation/vowel_sound.h"

namespace {

struct Closer {
  void operator()(void* handle) const { dlclose(handle); }
};

TEST(ValuationExports, TheSixCallsAreThereAndTakeNullsAndEmptySounds) {
  std::unique_ptr<void, Closer> library(dlopen(RUSQOR_BINARY_DIR "/app/Valuation/valuation.so", RTLD_NOW | RTLD_LOCAL));
  ASSERT_NE(library, nullptr) << dlerror();
  auto load_filters = reinterpret_cast<TLoadFilters>(dlsym(library.get(), "LoadFilters"));
  auto prepare = reinterpret_cast<TPrepareData>(dlsym(library.get(), "PrepareData"));
  auto debug_form = reinterpret_cast<TFillDebugForm>(dlsym(library.get(), "FillDebugForm"));
  auto vowel = reinterpret_cast<TValuationVowel>(dlsym(library.get(), "ValuationVowel"));
  auto common = reinterpret_cast<TMarkCommon>(dlsym(library.get(), "MarkCommon"));
  auto show = reinterpret_cast<TShowForm>(dlsym(library.get(), "ShowForm"));
  ASSERT_TRUE(load_filters && prepare && debug_form && vowel && common && show);
  // Nothing else of the library's inside is visible.
  EXPECT_EQ(dlsym(library.get(), "_ZN9valuation14CurrentSessionEv"), nullptr);

  load_filters(u"/nonexistent/Filters.xml");
  load_filters(nullptr);
  TWaveData empty{};
  double shift = 123.0;
  prepare(&empty, &empty, 2, &shift);
  EXPECT_EQ(shift, 0.0);  // nothing to align: the window starts at the recording's start
  prepare(nullptr, nullptr, 0, nullptr);
  TPhonSegment segment{};
  segment.Mark = 5;
  vowel(&empty, &empty, &segment);
  EXPECT_EQ(segment.Mark, -1);
  vowel(nullptr, nullptr, nullptr);
  EXPECT_EQ(common(nullptr), -1);
  TPhonSegment* no_segments = nullptr;
  debug_form(&empty, &empty, &no_segments, 0.0, 0.0);
  show();
}

// A sound the library cannot take (a count of samples far beyond any recording, a rate no sound
// card gives) is a failure that the program learns of from ValuationMessage; the segment gets no
// mark, whatever it held before, and the shift starts the window at 0.
TEST(ValuationExports, AFailureIsReportedNeverAMark) {
  std::unique_ptr<void, Closer> library(dlopen(RUSQOR_BINARY_DIR "/app/Valuation/valuation.so", RTLD_NOW | RTLD_LOCAL));
  ASSERT_NE(library, nullptr) << dlerror();
  auto prepare = reinterpret_cast<TPrepareData>(dlsym(library.get(), "PrepareData"));
  auto vowel = reinterpret_cast<TValuationVowel>(dlsym(library.get(), "ValuationVowel"));
  auto message = reinterpret_cast<TValuationMessage>(dlsym(library.get(), "ValuationMessage"));
  ASSERT_TRUE(prepare && vowel && message);

  // A few real samples behind a head that claims two thousand million.
  std::vector<double> block(1 + 64, 100.0);
  const TCountedHead head{-1, 2'000'000'000};
  std::memcpy(block.data(), &head, sizeof head);
  struct Case {
    const char* name;
    std::int32_t count;
    std::int32_t rate;
    const char* says;
  };
  for (const Case& c :
       {Case{"absurd length", 2'000'000'000, 22050, "longer than"},
        Case{"absurd rate", 64, 1'000'000'000, "sample rate"}, Case{"negative rate", 64, -22050, "sample rate"},
        Case{"negative count", -5, 22050, "negative"}}) {
    SCOPED_TRACE(c.name);
    TWaveData sound{};
    sound.Samples = block.data() + 1;
    sound.Count = c.count;
    sound.SampleRate = c.rate;
    double shift = 321.0;
    prepare(&sound, &sound, 2, &shift);
    EXPECT_EQ(shift, 0.0);
    EXPECT_NE(std::string(message()).find(c.says), std::string::npos) << message();
    EXPECT_EQ(std::string(message()).rfind("error: ", 0), 0u) << message();
    TPhonSegment segment{};
    segment.Mark = 9;
    segment.EntriesUsed = 3;
    vowel(&sound, &sound, &segment);
    EXPECT_EQ(segment.Mark, -1);
    EXPECT_EQ(segment.EntriesUsed, 0);
  }

  // A recording with one sample that is no number, or an infinite one.
  for (const double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    SCOPED_TRACE(bad);
    std::vector<double> samples(22050);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = 8000.0 * std::sin(0.05 * static_cast<double>(i));
    samples[1000] = bad;
    const TestWave sound(samples, 22050);
    double shift = 321.0;
    prepare(&sound.Data(), &sound.Data(), 2, &shift);
    EXPECT_EQ(shift, 0.0);
    EXPECT_NE(std::string(message()).find("not a finite number, at 1000"), std::string::npos) << message();
  }
}

// The library writes nothing to its host's standard error unless a log is asked for; asked for
// with a file name, its lines go there.
TEST(ValuationExports, LogsOnlyWhenAskedAndThenWhereAsked) {
  std::unique_ptr<void, Closer> library(dlopen(RUSQOR_BINARY_DIR "/app/Valuation/valuation.so", RTLD_NOW | RTLD_LOCAL));
  ASSERT_NE(library, nullptr) << dlerror();
  auto prepare = reinterpret_cast<TPrepareData>(dlsym(library.get(), "PrepareData"));
  auto load_filters = reinterpret_cast<TLoadFilters>(dlsym(library.get(), "LoadFilters"));
  auto show = reinterpret_cast<TShowForm>(dlsym(library.get(), "ShowForm"));
  auto message = reinterpret_cast<TValuationMessage>(dlsym(library.get(), "ValuationMessage"));
  ASSERT_TRUE(prepare && load_filters && show && message);
  // Every call that has something to report: a settings file that is not there, a recording
  // of silence, the window in a host without a display.
  std::vector<double> silence(22050, 0.0), block(1 + silence.size());
  const TCountedHead head{-1, static_cast<std::int32_t>(silence.size())};
  std::memcpy(block.data(), &head, sizeof head);
  TWaveData sound{};
  sound.Samples = block.data() + 1;
  sound.Count = static_cast<std::int32_t>(silence.size());
  sound.SampleRate = 22050;
  auto report = [&] {
    load_filters(u"/nonexistent/Filters.xml");
    double shift = 0.0;
    prepare(&sound, &sound, 2, &shift);
    show();
  };
  const std::filesystem::path folder = std::filesystem::temp_directory_path();
  const std::filesystem::path captured = folder / ("valuation_stderr_" + std::to_string(getpid()));
  const std::filesystem::path log = folder / ("valuation_log_" + std::to_string(getpid()));
  auto read = [](const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  std::fflush(stderr);
  const int saved = dup(2);
  ASSERT_NE(std::freopen(captured.c_str(), "w", stderr), nullptr);
  unsetenv("RUSQOR_VALUATION_LOG");
  report();
  setenv("RUSQOR_VALUATION_LOG", log.c_str(), 1);
  report();
  unsetenv("RUSQOR_VALUATION_LOG");
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  EXPECT_EQ(read(captured), "");
  EXPECT_NE(std::string(message()).find("no speech"), std::string::npos) << message();
  const std::string logged = read(log);
  EXPECT_NE(logged.find("Valuation: cannot read /nonexistent/Filters.xml"), std::string::npos) << logged;
  EXPECT_NE(logged.find("Valuation: no speech in the model sound"), std::string::npos) << logged;
  std::filesystem::remove(captured);
  std::filesystem::remove(log);
}

// A vowel at full integer scale, as the program's recordings are.
std::vector<double> WholeVowel(double f1, double f2, double ms, int rate) {
  std::vector<double> out = Vowel(f1, f2, ms, rate);
  for (double& v : out) v = std::trunc(v);
  return out;
}

// The library's calls for one valuation of a model of two vowels against a recording of the same
// vowels a little later, as the program makes them: the marks of the two segments.
struct TwoVowelValuation {
  static constexpr int kRate = 22050;
  std::vector<double> model, recording;
  TwoVowelValuation() : model(WholeVowel(700, 1200, 200, kRate)), recording(2000, 0.0) {
    const std::vector<double> second = WholeVowel(300, 2300, 200, kRate);
    model.insert(model.end(), second.begin(), second.end());
    recording.insert(recording.end(), model.begin(), model.end());
    recording.resize(recording.size() + 2000, 0.0);
  }
  std::vector<double> Part(const std::vector<double>& sound, double from_ms, double to_ms) const {
    const auto first = static_cast<std::size_t>(std::lround(from_ms * kRate / 1000));
    const auto last = std::min(sound.size(), static_cast<std::size_t>(std::lround(to_ms * kRate / 1000)));
    return {sound.begin() + static_cast<std::ptrdiff_t>(first), sound.begin() + static_cast<std::ptrdiff_t>(last)};
  }
  std::vector<std::int32_t> Marks(TPrepareData prepare, TValuationVowel vowel) const {
    const TestWave model_wave(model, kRate), user_wave(recording, kRate);
    double shift = 0.0;
    prepare(&model_wave.Data(), &user_wave.Data(), 2, &shift);
    std::vector<std::int32_t> marks;
    for (const double start : {0.0, 200.0}) {
      const TestWave model_part(Part(model, start, start + 200.0), 0, true);
      const TestWave user_part(Part(recording, shift + start, shift + start + 200.0), 0, true);
      TPhonSegment segment{};
      segment.StartMs = start;
      segment.EndMs = start + 200.0;
      vowel(&model_part.Data(), &user_part.Data(), &segment);
      marks.push_back(segment.Mark);
    }
    return marks;
  }
};

// A host may call from two threads at once (the program's own thread and a helper's): the calls
// share the library's one session, so they take turns, and each thread gets the marks that one
// thread alone gets.
TEST(ValuationExports, TwoThreadsAtOnceGetTheMarksOfOne) {
  std::unique_ptr<void, Closer> library(dlopen(RUSQOR_BINARY_DIR "/app/Valuation/valuation.so", RTLD_NOW | RTLD_LOCAL));
  ASSERT_NE(library, nullptr) << dlerror();
  auto prepare = reinterpret_cast<TPrepareData>(dlsym(library.get(), "PrepareData"));
  auto vowel = reinterpret_cast<TValuationVowel>(dlsym(library.get(), "ValuationVowel"));
  auto debug_form = reinterpret_cast<TFillDebugForm>(dlsym(library.get(), "FillDebugForm"));
  auto load_filters = reinterpret_cast<TLoadFilters>(dlsym(library.get(), "LoadFilters"));
  ASSERT_TRUE(prepare && vowel && debug_form && load_filters);
  const TwoVowelValuation valuation;
  const std::vector<std::int32_t> alone = valuation.Marks(prepare, vowel);
  ASSERT_EQ(alone.size(), 2u);
  ASSERT_GE(alone[0], 5);  // the recording is the model itself: marked, and well
  constexpr int kRounds = 4;
  std::vector<std::int32_t> seen[2];
  auto work = [&](int index) {
    for (int round = 0; round < kRounds; ++round) {
      const TestWave model_wave(valuation.model, TwoVowelValuation::kRate);
      TPhonSegment* none = nullptr;
      debug_form(&model_wave.Data(), &model_wave.Data(), &none, 0.0, 1.0);
      load_filters(u"/nonexistent/Filters.xml");
      const std::vector<std::int32_t> marks = valuation.Marks(prepare, vowel);
      seen[index].insert(seen[index].end(), marks.begin(), marks.end());
    }
  };
  std::thread other(work, 1);
  work(0);
  other.join();
  for (const auto& marks : seen) {
    ASSERT_EQ(marks.size(), 2u * kRounds);
    for (std::size_t i = 0; i < marks.size(); ++i) EXPECT_EQ(marks[i], alone[i % 2]) << "call " << i;
  }
}

// A segment's name is a counted string: nothing is read past its count, even when no zero ends it.
// The name here ends the last byte before a page that cannot be read.
TEST(ValuationExports, ASegmentNameIsReadNoFurtherThanItsCount) {
  std::unique_ptr<void, Closer> library(dlopen(RUSQOR_BINARY_DIR "/app/Valuation/valuation.so", RTLD_NOW | RTLD_LOCAL));
  ASSERT_NE(library, nullptr) << dlerror();
  auto prepare = reinterpret_cast<TPrepareData>(dlsym(library.get(), "PrepareData"));
  auto vowel = reinterpret_cast<TValuationVowel>(dlsym(library.get(), "ValuationVowel"));
  auto debug_form = reinterpret_cast<TFillDebugForm>(dlsym(library.get(), "FillDebugForm"));
  ASSERT_TRUE(prepare && vowel && debug_form);
  unsetenv("RUSQOR_VALUATION_LOG");

  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  void* pages = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(pages, MAP_FAILED);
  const std::unique_ptr<void, void (*)(void*)> unmap(
      pages, [](void* p) { munmap(p, 2 * static_cast<std::size_t>(sysconf(_SC_PAGESIZE))); });
  char* guard = static_cast<char*>(pages) + page;
  ASSERT_EQ(mprotect(guard, page, PROT_NONE), 0);
  const std::string text = "a:ae";  // four bytes, so that the head before them stays aligned
  char* name = guard - text.size();
  const TCountedHead head{-1, static_cast<std::int32_t>(text.size())};
  std::memcpy(name - sizeof head, &head, sizeof head);
  std::memcpy(name, text.data(), text.size());

  const TwoVowelValuation valuation;
  const TestWave model_wave(valuation.model, TwoVowelValuation::kRate);
  const TestWave user_wave(valuation.recording, TwoVowelValuation::kRate);
  double shift = 0.0;
  prepare(&model_wave.Data(), &user_wave.Data(), 2, &shift);
  std::vector<TPhonSegment> block(2);  // the first record's place holds the counted head
  const TCountedHead segments_head{-1, 1};
  std::memcpy(reinterpret_cast<char*>(&block[1]) - sizeof segments_head, &segments_head, sizeof segments_head);
  TPhonSegment* segments = &block[1];
  segments->Name = name;
  segments->EndMs = 200.0;
  debug_form(&model_wave.Data(), &user_wave.Data(), &segments, shift, 1.0);
  // With a log asked for, the name is written as its count gives it.
  const std::string log = testing::TempDir() + "valuation_name_log.txt";
  std::remove(log.c_str());
  setenv("RUSQOR_VALUATION_LOG", log.c_str(), 1);
  debug_form(&model_wave.Data(), &user_wave.Data(), &segments, shift, 1.0);
  unsetenv("RUSQOR_VALUATION_LOG");
  std::ifstream written(log);
  const std::string logged((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
  EXPECT_NE(logged.find("segment 0 \"a:ae\" 0-200 ms"), std::string::npos) << logged;
  std::remove(log.c_str());
  const TestWave model_part(valuation.Part(valuation.model, 0.0, 200.0), 0, true);
  const TestWave user_part(valuation.Part(valuation.recording, shift, shift + 200.0), 0, true);
  vowel(&model_part.Data(), &user_part.Data(), segments);
  EXPECT_GE(segments->Mark, 0);
}

// The text of ValuationMessage stays as it was read while another thread's call changes the
// library's message.
TEST(ValuationExports, AMessageReadStaysWhileAnotherThreadCalls) {
  std::unique_ptr<void, Closer> library(dlopen(RUSQOR_BINARY_DIR "/app/Valuation/valuation.so", RTLD_NOW | RTLD_LOCAL));
  ASSERT_NE(library, nullptr) << dlerror();
  auto prepare = reinterpret_cast<TPrepareData>(dlsym(library.get(), "PrepareData"));
  auto message = reinterpret_cast<TValuationMessage>(dlsym(library.get(), "ValuationMessage"));
  ASSERT_TRUE(prepare && message);
  std::vector<double> samples(22050, 100.0);
  TestWave odd_rate(samples, -22050);
  double shift = 0.0;
  prepare(&odd_rate.Data(), &odd_rate.Data(), 2, &shift);
  const char* read = message();
  const std::string expected = read;
  ASSERT_NE(expected.find("sample rate"), std::string::npos) << expected;
  // A longer message in its place: the text read before must not have gone with the old one.
  samples[1000] = std::numeric_limits<double>::quiet_NaN();
  const TestWave not_a_number(samples, 22050);
  std::thread([&] { prepare(&not_a_number.Data(), &not_a_number.Data(), 2, &shift); }).join();
  EXPECT_EQ(std::string(read), expected);
  EXPECT_NE(std::string(message()).find("not a finite number"), std::string::npos) << message();
}

}  // namespace
