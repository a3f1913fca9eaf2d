// The built library as the program loads it: the six names, callable with the shared records.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "valuation/test_wave.h"
#include "valuation/valuation.h"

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

}  // namespace
