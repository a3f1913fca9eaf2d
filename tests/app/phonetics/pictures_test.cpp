// The phonetics view's pictures: envelopes, borders and segment records from the label string,
// the mark picture and the mark styles.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/phonetics/phonetics_view.h"
#include "phonetics_view_fixture.h"
#include "platform/pictures/bitmap.h"

namespace phonview_test {
namespace {

class PhonViewPictures : public PhonViewFixture {
 protected:
  // A view whose model lasts `duration` ms at 1000 Hz: x of t ms is Trunc(t * width / duration).
  TPhonView& ViewOf(std::int32_t duration) {
    TPhonView& view = View();
    view.ModelDuration = duration;
    view.ModelRate = 1000;
    return view;
  }
  struct Range {
    std::string name;
    std::int32_t from, to;
    double start, end;
    bool operator==(const Range&) const = default;
  };
  static std::vector<Range> Ranges(const TPhonView& view) {
    std::vector<Range> out;
    for (std::int32_t i = 0; i < view.Segments.Count(); ++i)
      out.push_back({view.Segments.Name(i), view.Segments[i].FromX, view.Segments[i].ToX, view.Segments[i].StartMs,
                     view.Segments[i].EndMs});
    return out;
  }
};

TEST_F(PhonViewPictures, LabelStringsBuildNamedRecordsWithTheirRanges) {
  TPhonView& view = ViewOf(400);
  platform::Bitmap picture;
  view.DrawPicture(picture, 400, 40, nullptr, "120\\a|260\\|400\\b");
  EXPECT_EQ(Ranges(view), (std::vector<Range>{{"a", 0, 120, 0, 120}, {"b", 260, 400, 260, 400}}));
  EXPECT_EQ(view.Segments[1].SoundType, 0);
  EXPECT_EQ(CountedLength(view.Segments.Data()), 2);
  EXPECT_STREQ(view.Segments.Data()[1].Name, "b");

  // Redrawn without rebuilding: the ranges stay as they were built.
  view.RebuildSegments = false;
  view.DrawPicture(picture, 400, 40, nullptr, "120\\a|260\\|400\\b");
  EXPECT_EQ(Ranges(view), (std::vector<Range>{{"a", 0, 120, 0, 120}, {"b", 260, 400, 260, 400}}));
  // A trailing unnamed label on a redraw reaches no record beyond the array.
  view.DrawPicture(picture, 400, 40, nullptr, "120\\a|260\\|400\\b|450\\");
  EXPECT_EQ(view.Segments.Count(), 2);

  view.RebuildSegments = true;
  view.DrawPicture(picture, 400, 40, nullptr, "120\\a|200\\|260\\|400\\b");
  EXPECT_EQ(Ranges(view), (std::vector<Range>{{"a", 0, 120, 0, 120}, {"b", 260, 400, 260, 400}}));
}

TEST_F(PhonViewPictures, BordersAtZeroOrWithoutADurationLieAtXOne) {
  TPhonView& view = ViewOf(400);
  platform::Bitmap picture;
  view.DrawPicture(picture, 100, 20, nullptr, "0\\a|x\\b");  // a time that is no number counts as 0
  EXPECT_EQ(view.Segments[0].BorderX, 1);
  EXPECT_EQ(view.Segments[1].BorderX, 1);
  // Below the labels, the dotted border: three on, three off from the top.
  EXPECT_EQ(picture.Pixel(1, 15), PhonVar.BgColor);
  EXPECT_EQ(picture.Pixel(1, 18), PhonVar.PhonemeFont.Color);
  view.ModelDuration = 0;
  view.DrawPicture(picture, 100, 20, nullptr, "50\\a|90\\b");
  EXPECT_EQ(view.Segments[0].BorderX, 1);
  EXPECT_EQ(view.Segments[1].BorderX, 1);
}

TEST_F(PhonViewPictures, WidthZeroDrawsNothingAndLongSoundsDoNotOverflow) {
  TPhonView& view = ViewOf(400);
  platform::Bitmap picture(3, 3);
  view.DrawPicture(picture, 0, 20, nullptr, "120\\a");
  EXPECT_EQ(picture.Width(), 3);  // kept
  std::vector<TEnvelopeEntry> list{1, 2};
  view.BuildModelEnvelope(view.ModelSound, 0, 0, 0, list);
  EXPECT_TRUE(list.empty());
  view.BuildUserEnvelope(0, 0, list, 0);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(view.XOfMs(100, 0), 0);
  // An hour at 96 kHz: 32-bit products would overflow.
  view.ModelDuration = 3600000;
  view.ModelRate = 96000;
  EXPECT_EQ(view.XOfMs(1800000, 1000), 500);
}

TEST_F(PhonViewPictures, EnvelopesOfShortSegmentsAndShiftedWindows) {
  TPhonView& view = View();
  TWave wave;
  wave.SetCount(3);
  wave.SetSample(0, 100.4);
  wave.SetSample(1, -200.6);
  wave.SetSample(2, 300.5);
  std::vector<TEnvelopeEntry> list;
  view.BuildModelEnvelope(wave, 0, 0, 6, list);
  ASSERT_EQ(list.size(), 6u);
  // Columns 0, 2 and 4 receive no sample: largest -32767, smallest 32767 (full-height strokes).
  EXPECT_EQ(EnvelopeLargest(list[0]), -32767);
  EXPECT_EQ(EnvelopeSmallest(list[0]), 32767);
  EXPECT_EQ(EnvelopeLargest(list[1]), 100);
  EXPECT_EQ(EnvelopeSmallest(list[1]), 100);
  EXPECT_EQ(EnvelopeSmallest(list[3]), -201);
  EXPECT_EQ(EnvelopeLargest(list[5]), 300);  // halves to even

  view.UserSound.SetCount(100);
  for (int i = 0; i < 100; ++i) view.UserSound.SetSample(i, 32767);
  view.BuildUserEnvelope(-20, 80, list, 10);  // 11 samples a column; 2 blank columns first
  ASSERT_EQ(list.size(), 9u);                 // width - 1: the last column is blank
  EXPECT_EQ(list[0], 0u);
  EXPECT_EQ(list[1], 0u);
  EXPECT_EQ(EnvelopeLargest(list[2]), 32767);

  platform::Bitmap picture;
  view.DrawPicture(picture, 10, 20, &list, "");
  // Blank columns lie on the zero line (y 10); full columns reach amp = 8 above and below it.
  // The last column comes from a blank entry: the strokes of column 8 run back towards the zero
  // line, so x 9 holds only their lower ends near it, never a full-height stroke.
  EXPECT_EQ(picture.Pixel(0, 10), platform::clWhite);
  EXPECT_EQ(picture.Pixel(0, 9), PhonVar.BgColor);
  EXPECT_EQ(picture.Pixel(5, 2), platform::clWhite);
  EXPECT_EQ(picture.Pixel(5, 18), platform::clWhite);
  EXPECT_EQ(picture.Pixel(8, 2), platform::clWhite);
  for (int y : {2, 3, 4, 16, 17, 18}) EXPECT_EQ(picture.Pixel(9, y), PhonVar.BgColor) << y;
  EXPECT_EQ(picture.Pixel(9, 10), PhonVar.BgColor);  // the end point itself is left out
}

TEST_F(PhonViewPictures, MarkStylesFollowTheTable) {
  TPhonView& view = View();
  struct Case {
    std::int32_t mark;
    const char* class_name;
    const char* text;
  };
  const Case cases[] = {{-1, "m0", "#C0C0C0"}, {0, "m2", "#FF0000"}, {2, "m2", "#FF0000"},
                        {3, "m3", "#FFFF00"},  {5, "m3", "#FFFF00"}, {6, "m4", "#00FF00"},
                        {7, "m4", "#00FF00"},  {8, "m5", "#008000"}, {10, "m5", "#008000"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mark);
    std::string class_name, text;
    view.MarkClass(c.mark, class_name);
    view.MarkColorText(c.mark, text);
    EXPECT_EQ(class_name, c.class_name);
    EXPECT_EQ(text, c.text);
  }
  std::string class_name = "kept", text = "kept";
  view.MarkClass(-2, class_name);
  EXPECT_EQ(class_name, "");
  view.MarkColorText(11, text);
  EXPECT_EQ(text, "kept");
  EXPECT_EQ(view.MarkColor(-2), 0u);
}

TEST_F(PhonViewPictures, TheMarkPicturePaintsEachMarkedSegment) {
  PhonVar.UseMark = true;
  TPhonView& view = ViewOf(200);
  view.ShowUserEmpty();  // finds the mark image: 200 x 12
  view.Segments.Resize(3);
  view.Segments.SetName(0, "a");
  view.Segments[0].FromX = 0, view.Segments[0].ToX = 50, view.Segments[0].Mark = 9;
  view.Segments.SetName(1, " ");
  view.Segments[1].FromX = 50, view.Segments[1].ToX = 100, view.Segments[1].Mark = -2;
  view.Segments.SetName(2, "b");
  view.Segments[2].FromX = 100, view.Segments[2].ToX = 150, view.Segments[2].Mark = 1;
  view.MakeMarkPicture(true);
  auto gif = platform::Bitmap::LoadGif(TempFile(view.MarkPictureName));
  ASSERT_TRUE(gif);
  const platform::Color green = platform::RgbColor(0, 0x80, 0), red = platform::RgbColor(255, 0, 0);
  EXPECT_EQ(gif->Pixel(10, 5), green);
  EXPECT_EQ(gif->Pixel(10, 11), platform::RgbColor(0, 0x40, 0));     // the darker bottom edge
  EXPECT_EQ(gif->Pixel(10, 0), platform::RgbColor(127, 0xBF, 127));  // the lighter top edge
  EXPECT_EQ(gif->Pixel(50, 5), PhonVar.BgColor);                     // right edge excluded; the pause unpainted
  EXPECT_EQ(gif->Pixel(75, 5), PhonVar.BgColor);
  EXPECT_EQ(gif->Pixel(120, 5), red);
  EXPECT_EQ(gif->Pixel(160, 5), PhonVar.BgColor);

  // The size read when the picture was found served that call only: a later drawing reads the
  // page again and follows a picture the page has resized since.
  browser_->Document()->ElementById(u"otsenka")->SetWidth(160);
  view.MakeMarkPicture(true);
  gif = platform::Bitmap::LoadGif(TempFile(view.MarkPictureName));
  ASSERT_TRUE(gif);
  EXPECT_EQ(gif->Width(), 160);
  browser_->Document()->ElementById(u"otsenka")->SetWidth(200);

  // "Default" fills the whole width.
  view.Segments.Resize(1);
  view.Segments.SetName(0, "Default");
  view.Segments[0].Mark = 6;
  view.MakeMarkPicture(true);
  gif = platform::Bitmap::LoadGif(TempFile(view.MarkPictureName));
  ASSERT_TRUE(gif);
  EXPECT_EQ(gif->Pixel(0, 5), platform::RgbColor(0, 255, 0));
  EXPECT_EQ(gif->Pixel(199, 5), platform::RgbColor(0, 255, 0));

  // Background only for types 1 and 3, while a valuation is pending, and without UseMark.
  for (int step = 0; step < 3; ++step) {
    PhonVar.SoundType = step == 0 ? 1 : 0;
    view.ValuationPending = step == 1;
    PhonVar.UseMark = step != 2;
    view.MakeMarkPicture(true);
    gif = platform::Bitmap::LoadGif(TempFile(view.MarkPictureName));
    ASSERT_TRUE(gif);
    EXPECT_EQ(gif->Pixel(100, 5), PhonVar.BgColor) << step;
  }
  PhonVar.SoundType = 0;
  EXPECT_FALSE(std::filesystem::exists(TempFile("orv_mark9_05_07.GIF")));  // earlier files are gone
}

}  // namespace
}  // namespace phonview_test
