/*
 * Checks vwDLIST::TDataList growth, bounds-checked Items, a Delete that is clamped to the end, and
 * stream save and load with a failing short read. It also checks the CopyCodecFrame and
 * FreeCodecFrame pair on TCodecFrame.
 */
#include "sound/codec/record_array.h"

#include <gtest/gtest.h>

#include <sstream>

#include "sound/codec/codec_frame.h"

TEST(RecordList, GrowsInFixedSteps) {
  vwDLIST::TDataList<std::int16_t> list;
  std::vector<std::int32_t> capacities;
  for (int i = 0; i < 120; ++i) {
    list.Add(static_cast<std::int16_t>(i));
    // Each capacity is recorded once, so the vector lists every growth step; past 60 the quarter
    // drops its fraction: 76 + 19 = 95, 95 + 23 = 118, 118 + 29 = 147.
    if (capacities.empty() || capacities.back() != list.Capacity()) capacities.push_back(list.Capacity());
  }
  // +4 while below 9, +16 while below 65, then a quarter.
  EXPECT_EQ(capacities, (std::vector<std::int32_t>{4, 8, 12, 28, 44, 60, 76, 95, 118, 147}));
  EXPECT_EQ(*list.Items(119), 119);
  // Index 120 equals the count and -1 is negative; both give nullptr instead of an item.
  EXPECT_EQ(list.Items(120), nullptr);
  EXPECT_EQ(list.Items(-1), nullptr);
}

TEST(RecordList, DeleteCutsTheCountAndMovesTheRestDown) {
  vwDLIST::TDataList<std::int32_t> list;
  for (std::int32_t i = 0; i < 6; ++i) list.Add(i);
  // Only two items sit at index 4 and beyond, leaving 0 to 3; Delete(1, 2) then leaves 0 and 3,
  // and index 7 is past the end and changes nothing.
  list.Delete(4, 100);
  list.Delete(1, 2);
  list.Delete(7, 1);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(*list.Items(0), 0);
  EXPECT_EQ(*list.Items(1), 3);
}

TEST(RecordList, StreamFormAndTruncatedStream) {
  vwDLIST::TDataList<std::int32_t> list;
  list.Add(7);
  list.Add(-1);
  std::stringstream stream;
  list.SaveToStream(stream);
  // The saved bytes are fixed, so any change of layout or byte order fails here.
  EXPECT_EQ(stream.str(), std::string("\x02\0\0\0\x07\0\0\0\xFF\xFF\xFF\xFF", 12));

  vwDLIST::TDataList<std::int32_t> loaded;
  ASSERT_TRUE(loaded.LoadFromStream(stream));
  EXPECT_EQ(loaded.Count(), 2);

  std::stringstream truncated(std::string("\x02\0\0\0\x07\0\0", 7));
  EXPECT_FALSE(loaded.LoadFromStream(truncated));
  // A failed load leaves the list empty rather than partly filled.
  EXPECT_EQ(loaded.Count(), 0);
}

TEST(CodecFrame, CopyIsDeepForSpectralFramesOnly) {
  // Designated initializers must follow the member order of TCodecFrame.
  TCodecFrame source{.Count = 512, .Kind = FrameSpectral, .Levels = {1, 2, 3}, .Phases = {0, 1, 2}, .NBins = 2};
  TCodecFrame dest;
  CopyCodecFrame(source, dest);
  source.Levels[0] = 99;
  // Changing the source after the copy must not reach the copy.
  EXPECT_EQ(dest.Levels[0], 1);
  FreeCodecFrame(dest);
  EXPECT_TRUE(dest.Levels.empty());

  TCodecFrame silence{.Count = 100, .Kind = FrameSilence, .Levels = {}, .Phases = {}, .NBins = 0};
  // For a silence frame the copy takes the count and leaves the freed dest with no levels.
  CopyCodecFrame(silence, dest);
  EXPECT_EQ(dest.Count, 100);
  EXPECT_TRUE(dest.Levels.empty());
}
