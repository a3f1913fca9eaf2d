// Pictures: the drawing rules pictures rely on pixel for pixel, text, and GIF files read back.
#include "platform/pictures/bitmap.h"

#include <gtest/gtest.h>

#include <string>

#include "scratch_folder.h"

namespace {

using platform::Bitmap;
using platform::PenStyle;
using platform::RgbColor;

// Colour numbers from RgbColor, compared whole against each pixel.
constexpr platform::Color kRed = RgbColor(255, 0, 0), kBlue = RgbColor(0, 0, 255), kWhite = RgbColor(255, 255, 255);

// Renders one row as text: 'r' for red, 'b' for blue and '.' for anything else, white included.
std::string Row(const Bitmap& b, int y) {
  std::string s;
  for (int x = 0; x < b.Width(); ++x) s += b.Pixel(x, y) == kRed ? 'r' : b.Pixel(x, y) == kBlue ? 'b' : '.';
  return s;
}

TEST(Bitmap, LinesLeaveOutTheirEndPointAndDotsRunThreeOnThreeOff) {
  Bitmap b(12, 3);
  b.Fill(kWhite);
  // From x 0 to 10 the pixels 0 to 9 are drawn; the end point at 10 stays white.
  b.Line(0, 0, 10, 0, kRed);
  EXPECT_EQ(Row(b, 0), "rrrrrrrrrr..");
  // Dot style draws three pixels in the pen colour and three in the second colour, starting with
  // the pen, across all 12 pixels.
  b.Line(0, 1, 12, 1, kRed, PenStyle::Dot, kBlue);
  EXPECT_EQ(Row(b, 1), "rrrbbbrrrbbb");
  b.Line(11, 2, 5, 2, kRed);  // right to left: (5, 2) left out
  EXPECT_EQ(Row(b, 2), "......rrrrrr");
  Bitmap v(1, 4);
  v.Fill(kWhite);
  // A line ending at y 4 on a 4-pixel picture covers rows 0 to 3 only, so the end point falls
  // outside.
  v.Line(0, 0, 0, 4, kRed);  // a border from the top to the picture's height fills the column
  for (int y = 0; y < 4; ++y) EXPECT_EQ(v.Pixel(0, y), kRed);
  Bitmap d(3, 3);
  d.Fill(kWhite);
  d.Line(0, 0, 0, 0, kRed);  // a line of no length draws nothing
  EXPECT_EQ(d.Pixel(0, 0), kWhite);
}

TEST(Bitmap, RectanglesLeaveOutTheirRightColumnAndBottomRow) {
  Bitmap b(5, 3);
  b.Fill(kWhite);
  // Right and bottom are exclusive: x 1 to 3 and y 0 to 1 are filled.
  b.FillRect(1, 0, 4, 2, kRed);
  EXPECT_EQ(Row(b, 0), ".rrr.");
  EXPECT_EQ(Row(b, 1), ".rrr.");
  EXPECT_EQ(Row(b, 2), ".....");
  // Only y 2 lies inside the picture, and the row is clipped to x 0 to 4.
  b.FillRect(-5, 2, 50, 9, kBlue);  // clipped to the picture
  EXPECT_EQ(Row(b, 2), "bbbbb");
}

TEST(Bitmap, TextIsDrawnInItsColourOnItsBackground) {
  platform::FontSpec font;
  font.Name = "DejaVu Sans";
  font.Size = 12;
  font.Color = kRed;
  // TextWidth needs no bitmap; a longer text must measure wider.
  const int width = Bitmap::TextWidth("ab", font);
  EXPECT_GT(width, 5);
  EXPECT_GT(Bitmap::TextWidth("abab", font), width);
  Bitmap b(60, 30);
  b.Fill(kWhite);
  // The last argument is the background: glyphs come out red and the cells behind them blue, and
  // nothing outside the measured width changes.
  b.TextOut(10, 0, "ab", font, kBlue);
  int red = 0, blue = 0, outside = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 60; ++x) {
      const auto c = b.Pixel(x, y);
      red += c == kRed;
      blue += c == kBlue;
      if (x < 10 || x >= 10 + width) outside += c != kWhite;
    }
  EXPECT_GT(red, 10);
  EXPECT_GT(blue, 10);
  EXPECT_EQ(outside, 0);
}

TEST(Bitmap, GifFilesReadBackPixelForPixel) {
  testutil::ScratchFolder scratch;
  Bitmap few(7, 5);
  few.Fill(kWhite);
  // Few colours fit a palette exactly, so the file must read back pixel for pixel.
  few.Line(0, 0, 7, 5, kRed);
  few.FillRect(2, 2, 4, 4, kBlue);
  few.TransparentColor = kWhite;
  ASSERT_TRUE(few.SaveGif(scratch.File("few.gif")));
  auto back = Bitmap::LoadGif(scratch.File("few.gif"));
  ASSERT_TRUE(back);
  ASSERT_EQ(back->Width(), 7);
  ASSERT_EQ(back->Height(), 5);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) EXPECT_EQ(back->Pixel(x, y), few.Pixel(x, y)) << x << "," << y;
  EXPECT_EQ(back->TransparentColor, kWhite);

  // More than 256 colours: reduced to a palette, every pixel near its colour.
  Bitmap many(32, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 32; ++x) many.SetPixel(x, y, RgbColor(x * 8, y * 16, (x + y) * 4));
  ASSERT_TRUE(many.SaveGif(scratch.File("many.gif")));
  auto reduced = Bitmap::LoadGif(scratch.File("many.gif"));
  ASSERT_TRUE(reduced);
  EXPECT_FALSE(reduced->TransparentColor);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 32; ++x) {
      const auto a = many.Pixel(x, y), c = reduced->Pixel(x, y);
      for (int shift : {0, 8, 16})
        EXPECT_NEAR(static_cast<int>(a >> shift & 0xFF), static_cast<int>(c >> shift & 0xFF), 48);
    }

  // An empty picture, a missing folder and a missing file all fail without throwing.
  EXPECT_FALSE(Bitmap().SaveGif(scratch.File("empty.gif")));
  EXPECT_FALSE(few.SaveGif(scratch.File("no/such/folder.gif")));
  EXPECT_FALSE(Bitmap::LoadGif(scratch.File("none.gif")));
}

}  // namespace
