// The valuation library's log file as two copies of the program write it at once: each
// valuation's text stays whole, never torn into the other copy's.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "valuation/test_wave.h"
#include "valuation/valuation.h"

namespace {

struct Closer {
  void operator()(void* handle) const { dlclose(handle); }
};

// Segments enough for a text of some kilobytes, as a long phrase gives; each process marks its
// own with a mark of its own, so that every line tells whose it is.
constexpr int kSegments = 300;
constexpr int kValuations = 200;

// Writes the debug text of kValuations valuations; runs in a child process.
void WriteValuations(TFillDebugForm debug_form, std::int32_t mark) {
  const TestWave model(std::vector<double>(2205, 0.0), 22050);
  const TestWave user(std::vector<double>(4410, 0.0), 22050);
  std::vector<TPhonSegment> block(kSegments + 1);  // the first record's place holds the counted head
  const TCountedHead head{-1, kSegments};
  std::memcpy(reinterpret_cast<char*>(&block[1]) - sizeof head, &head, sizeof head);
  for (int i = 1; i <= kSegments; ++i) {
    block[static_cast<std::size_t>(i)].StartMs = i;
    block[static_cast<std::size_t>(i)].EndMs = i + 1;
    block[static_cast<std::size_t>(i)].Mark = mark;
  }
  TPhonSegment* segments = &block[1];
  for (int n = 0; n < kValuations; ++n) debug_form(&model.Data(), &user.Data(), &segments, 0.0, 100.0);
}

TEST(ValuationSharedLog, TwoProcessesLoggingAtOnceKeepEachValuationWhole) {
  std::unique_ptr<void, Closer> library(dlopen(RUSQOR_BINARY_DIR "/app/Valuation/valuation.so", RTLD_NOW | RTLD_LOCAL));
  ASSERT_NE(library, nullptr) << dlerror();
  auto debug_form = reinterpret_cast<TFillDebugForm>(dlsym(library.get(), "FillDebugForm"));
  ASSERT_NE(debug_form, nullptr);
  const std::string log = testing::TempDir() + "valuation_shared_log_" + std::to_string(getpid()) + ".txt";
  std::remove(log.c_str());
  setenv("RUSQOR_VALUATION_LOG", log.c_str(), 1);
  std::vector<pid_t> children;
  for (const std::int32_t mark : {3, 7}) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      WriteValuations(debug_form, mark);
      _exit(0);
    }
    children.push_back(child);
  }
  unsetenv("RUSQOR_VALUATION_LOG");
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  // Each valuation: its head line, then its segments in order, all of one process's mark.
  std::ifstream file(log);
  std::string line;
  int valuations = 0;
  while (std::getline(file, line)) {
    ASSERT_EQ(line.rfind("Valuation: model ", 0), 0u) << "valuation " << valuations << ": " << line;
    std::string mark;
    for (int i = 0; i < kSegments; ++i) {
      ASSERT_TRUE(std::getline(file, line)) << "valuation " << valuations << " ends after " << i << " segments";
      const std::string expected = "Valuation: segment " + std::to_string(i) + " \"\" " + std::to_string(i + 1) + "-" +
                                   std::to_string(i + 2) + " ms, mark ";
      ASSERT_EQ(line.rfind(expected, 0), 0u) << "valuation " << valuations << ": " << line;
      const std::string this_mark = line.substr(expected.size(), 1);
      if (i == 0) mark = this_mark;
      ASSERT_EQ(this_mark, mark) << "valuation " << valuations << " mixes two processes' segments: " << line;
    }
    ++valuations;
  }
  EXPECT_EQ(valuations, 2 * kValuations);
  std::remove(log.c_str());
}

}  // namespace
