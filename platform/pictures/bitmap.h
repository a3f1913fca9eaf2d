#pragma once
// Bitmap, PenStyle: pictures drawn by the program, as a bitmap of RGB pixels with the few
// drawing operations the course's pictures need (filled rectangles, lines with a solid or
// dotted pen, text in a font), written to and read from GIF files.
//
// Drawing follows the desktop platform's rules where pictures depend on them pixel for pixel:
// a line leaves out its end point; a rectangle leaves out its right column and bottom row; a
// dotted pen of width 1 draws three pixels, leaves three, and so on from the line's start, the
// gaps painted in the background colour. Text goes through the system's font rendering
// (Pango on cairo), so its smoothing and glyph widths are the system's.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gui/colors.h"
#include "platform/gui/fontspec.h"

namespace platform {

enum class PenStyle { Solid, Dot };

class Bitmap {
 public:
  Bitmap() = default;
  // A picture of width x height pixels, all black; sizes below 1 give an empty picture.
  Bitmap(int width, int height);

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Empty() const { return width_ <= 0 || height_ <= 0; }

  // Plain RGB colours (system colours resolved); outside the picture reads give clBlack and
  // writes do nothing.
  Color Pixel(int x, int y) const;
  void SetPixel(int x, int y, Color color);
  void Fill(Color color);
  // [x1, x2) x [y1, y2), corners in either order.
  void FillRect(int x1, int y1, int x2, int y2, Color color);
  // From (x1, y1) up to but not including (x2, y2). A dotted pen paints its gaps in `background`.
  void Line(int x1, int y1, int x2, int y2, Color color, PenStyle style = PenStyle::Solid, Color background = clWhite);
  // UTF-8 text with its top-left corner at (x, y), on a filled box of `background`.
  void TextOut(int x, int y, std::string_view utf8_text, const FontSpec& font, Color background);
  // The width in pixels of the text as TextOut would draw it.
  static int TextWidth(std::string_view utf8_text, const FontSpec& font);

  // The colour that a GIF file written from this picture marks transparent; none by default.
  std::optional<Color> TransparentColor;

  // Writes a GIF89a file (native path): the picture's own colours when they are 256 or fewer,
  // otherwise a palette reduced to 256. False when the file cannot be written.
  bool SaveGif(const std::string& native_path) const;
  // Reads the first image of a GIF file with its transparent colour; nothing when the file is
  // missing or broken.
  static std::optional<Bitmap> LoadGif(const std::string& native_path);

 private:
  int width_ = 0;
  int height_ = 0;
  // 0x00RRGGBB per pixel, rows top to bottom: the layout cairo draws text into.
  std::vector<std::uint32_t> pixels_;
};

}  // namespace platform
