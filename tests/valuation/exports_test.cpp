// The built library as the program loads it: the six names, callable with the shared records.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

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
  EXPECT_EQ(shift, 123.0);  // nothing to align: left as it was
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

}  // namespace
