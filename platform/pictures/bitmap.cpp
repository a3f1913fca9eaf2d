// Bitmap: drawing by the desktop's pixel rules, text through Pango on cairo, and GIF files.
#include "platform/pictures/bitmap.h"

#include <cairo.h>
#include <gif_lib.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>

namespace platform {

namespace {

// The low byte of the RGB value moves to bits 16–23 and the third byte moves to bits 0–7, which
// gives the 0x00RRGGBB layout cairo's RGB24 uses. FromPixel hands the high byte back as RgbColor's
// first argument.
std::uint32_t ToPixel(Color color) {
  const Color rgb = ColorToRGB(color);
  return (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF);
}

Color FromPixel(std::uint32_t pixel) { return RgbColor(pixel >> 16 & 0xFF, pixel >> 8 & 0xFF, pixel & 0xFF); }

struct LayoutFree {
  void operator()(PangoLayout* layout) const { g_object_unref(layout); }
};
struct FontDescriptionFree {
  void operator()(PangoFontDescription* description) const { pango_font_description_free(description); }
};
struct CairoFree {
  void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};
struct SurfaceFree {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};

// Fonts are sized in points on a 96-dpi screen, as the desktop sizes them.
constexpr double kScreenDpi = 96.0;

// The resolution is set on the layout's context, and pango_layout_context_changed makes the layout
// take it up. An empty font name falls back to "Sans", and the size is at least 1 point. The
// layout keeps its own reference to the attribute list, so this function drops its own.
std::unique_ptr<PangoLayout, LayoutFree> MakeLayout(cairo_t* cr, std::string_view text, const FontSpec& font) {
  std::unique_ptr<PangoLayout, LayoutFree> layout(pango_cairo_create_layout(cr));
  pango_cairo_context_set_resolution(pango_layout_get_context(layout.get()), kScreenDpi);
  pango_layout_context_changed(layout.get());
  std::unique_ptr<PangoFontDescription, FontDescriptionFree> description(pango_font_description_new());
  pango_font_description_set_family(description.get(), font.Name.empty() ? "Sans" : font.Name.c_str());
  pango_font_description_set_size(description.get(), std::max(1, font.Size) * PANGO_SCALE);
  pango_font_description_set_weight(description.get(), font.IsBold() ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(description.get(),
                                   (font.Styles & FontSpec::Italic) != 0 ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  pango_layout_set_font_description(layout.get(), description.get());
  PangoAttrList* attributes = pango_attr_list_new();
  if ((font.Styles & FontSpec::Underline) != 0)
    pango_attr_list_insert(attributes, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
  if ((font.Styles & FontSpec::StrikeOut) != 0) pango_attr_list_insert(attributes, pango_attr_strikethrough_new(TRUE));
  pango_layout_set_attributes(layout.get(), attributes);
  pango_attr_list_unref(attributes);
  pango_layout_set_text(layout.get(), text.data(), static_cast<int>(text.size()));
  return layout;
}

}  // namespace

// A non-positive width or height leaves the bitmap without pixels.
Bitmap::Bitmap(int width, int height) {
  if (width <= 0 || height <= 0) return;
  width_ = width;
  height_ = height;
  pixels_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
}

// Reads outside the picture give clBlack rather than failing.
Color Bitmap::Pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return clBlack;
  return FromPixel(pixels_[static_cast<std::size_t>(y) * width_ + x]);
}

void Bitmap::SetPixel(int x, int y, Color color) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  pixels_[static_cast<std::size_t>(y) * width_ + x] = ToPixel(color);
}

void Bitmap::Fill(Color color) { std::fill(pixels_.begin(), pixels_.end(), ToPixel(color)); }

// The rectangle is half-open and clipped, and its corners may come in either order: (5,5,2,2)
// fills x and y from 2 to 4, a 3×3 block.
void Bitmap::FillRect(int x1, int y1, int x2, int y2, Color color) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  x1 = std::max(x1, 0), y1 = std::max(y1, 0);
  x2 = std::min(x2, width_), y2 = std::min(y2, height_);
  const std::uint32_t pixel = ToPixel(color);
  for (int y = y1; y < y2; ++y)
    for (int x = x1; x < x2; ++x) pixels_[static_cast<std::size_t>(y) * width_ + x] = pixel;
}

// For (0,0) to (4,2) the walk draws (0,0), (1,0), (2,1) and (3,1). Points outside the picture are
// skipped but still counted, so clipping does not shift the dashes. A dashed pen draws 3 steps in
// color, then 3 in background.
void Bitmap::Line(int x1, int y1, int x2, int y2, Color color, PenStyle style, Color background) {
  // Bresenham's walk along the major axis; the end point is not drawn.
  const std::int64_t dx = std::llabs(static_cast<std::int64_t>(x2) - x1);
  const std::int64_t dy = std::llabs(static_cast<std::int64_t>(y2) - y1);
  const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
  const std::int64_t steps = std::max(dx, dy);
  std::int64_t error = 0;
  std::int64_t x = x1, y = y1;
  for (std::int64_t i = 0; i < steps; ++i) {
    const bool on = style == PenStyle::Solid || (i / 3) % 2 == 0;
    if (x >= 0 && y >= 0 && x < width_ && y < height_)
      SetPixel(static_cast<int>(x), static_cast<int>(y), on ? color : background);
    if (dx >= dy) {
      x += sx;
      error += 2 * dy;
      if (error > dx) {
        y += sy;
        error -= 2 * dx;
      }
    } else {
      y += sy;
      error += 2 * dx;
      if (error > dy) {
        x += sx;
        error -= 2 * dy;
      }
    }
  }
}

// The width is measured on a 1×1 scratch surface with the same layout setup TextOut uses, so it
// matches what TextOut draws.
int Bitmap::TextWidth(std::string_view utf8_text, const FontSpec& font) {
  std::unique_ptr<cairo_surface_t, SurfaceFree> surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1));
  std::unique_ptr<cairo_t, CairoFree> cr(cairo_create(surface.get()));
  auto layout = MakeLayout(cr.get(), utf8_text, font);
  int width = 0, height = 0;
  pango_layout_get_pixel_size(layout.get(), &width, &height);
  return width;
}

// The pixel vector itself is the cairo surface, so drawing lands straight in the picture. The
// background fills the layout's pixel size at (x, y), and the text is drawn over it from that
// top-left corner.
void Bitmap::TextOut(int x, int y, std::string_view utf8_text, const FontSpec& font, Color background) {
  if (Empty()) return;
  std::unique_ptr<cairo_surface_t, SurfaceFree> surface(
      cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels_.data()), CAIRO_FORMAT_RGB24, width_,
                                          height_, width_ * static_cast<int>(sizeof(std::uint32_t))));
  // When cairo wants a different row stride, the vector cannot be shared and the picture stays as
  // it was.
  if (cairo_image_surface_get_stride(surface.get()) != width_ * static_cast<int>(sizeof(std::uint32_t))) return;
  {
    std::unique_ptr<cairo_t, CairoFree> cr(cairo_create(surface.get()));
    auto layout = MakeLayout(cr.get(), utf8_text, font);
    int width = 0, height = 0;
    pango_layout_get_pixel_size(layout.get(), &width, &height);
    // The low byte is taken as red, the same as in ToPixel.
    const Color back = ColorToRGB(background), fore = ColorToRGB(font.Color);
    cairo_set_source_rgb(cr.get(), (back & 0xFF) / 255.0, (back >> 8 & 0xFF) / 255.0, (back >> 16 & 0xFF) / 255.0);
    cairo_rectangle(cr.get(), x, y, width, height);
    cairo_fill(cr.get());
    cairo_set_source_rgb(cr.get(), (fore & 0xFF) / 255.0, (fore >> 8 & 0xFF) / 255.0, (fore >> 16 & 0xFF) / 255.0);
    cairo_move_to(cr.get(), x, y);
    pango_cairo_show_layout(cr.get(), layout.get());
  }
  // The inner block has already destroyed the context, so the flush comes after all drawing and
  // before the pixels are read again.
  cairo_surface_flush(surface.get());
  // cairo may leave the unused top byte set; the picture keeps plain RGB.
  for (std::uint32_t& pixel : pixels_) pixel &= 0x00FFFFFF;
}

// With at most 256 distinct colors the palette is exact, ordered by pixel value because the map is
// sorted. With more colors GifQuantizeBuffer picks 256. The counting loop stops at 257 colors, so
// a large picture is not scanned in full.
bool Bitmap::SaveGif(const std::string& native_path) const {
  if (Empty()) return false;
  std::vector<GifByteType> indices(pixels_.size());
  std::vector<GifColorType> palette;
  std::map<std::uint32_t, int> index_of;
  for (std::size_t i = 0; i < pixels_.size() && index_of.size() <= 256; ++i) index_of.emplace(pixels_[i], 0);
  if (index_of.size() <= 256) {
    for (auto& [pixel, index] : index_of) {
      index = static_cast<int>(palette.size());
      palette.push_back({static_cast<GifByteType>(pixel >> 16), static_cast<GifByteType>(pixel >> 8),
                         static_cast<GifByteType>(pixel)});
    }
    // Each pixel's key was added above, so the lookup only finds and never inserts.
    for (std::size_t i = 0; i < pixels_.size(); ++i) indices[i] = static_cast<GifByteType>(index_of[pixels_[i]]);
  } else {
    std::vector<GifByteType> red(pixels_.size()), green(pixels_.size()), blue(pixels_.size());
    for (std::size_t i = 0; i < pixels_.size(); ++i) {
      red[i] = static_cast<GifByteType>(pixels_[i] >> 16);
      green[i] = static_cast<GifByteType>(pixels_[i] >> 8);
      blue[i] = static_cast<GifByteType>(pixels_[i]);
    }
    int size = 256;
    palette.resize(256);
    if (GifQuantizeBuffer(static_cast<unsigned>(width_), static_cast<unsigned>(height_), &size, red.data(),
                          green.data(), blue.data(), indices.data(), palette.data()) != GIF_OK)
      return false;
    palette.resize(static_cast<std::size_t>(size));
  }
  // A colour map's size is a power of two from 2 to 256.
  int map_size = 2;
  while (map_size < static_cast<int>(palette.size())) map_size *= 2;
  palette.resize(static_cast<std::size_t>(map_size), GifColorType{0, 0, 0});

  int error = 0;
  GifFileType* gif = EGifOpenFileName(native_path.c_str(), false, &error);
  if (gif == nullptr) return false;
  bool ok = true;
  ColorMapObject* map = GifMakeMapObject(map_size, palette.data());
  // This selects GIF89, which the graphics control extension below needs.
  EGifSetGifVersion(gif, true);
  ok = map != nullptr && EGifPutScreenDesc(gif, width_, height_, 8, 0, map) == GIF_OK;
  // The transparent color is looked up in the final palette and the first match is used. After
  // quantizing, the exact color may be absent, and then no extension is written and the file has
  // no transparency.
  if (ok && TransparentColor) {
    const std::uint32_t transparent = ToPixel(*TransparentColor);
    int index = -1;
    for (std::size_t i = 0; i < palette.size() && index < 0; ++i)
      if ((static_cast<std::uint32_t>(palette[i].Red) << 16 | palette[i].Green << 8 | palette[i].Blue) == transparent)
        index = static_cast<int>(i);
    if (index >= 0) {
      GraphicsControlBlock control{};
      control.DisposalMode = DISPOSAL_UNSPECIFIED;
      control.DelayTime = 0;
      control.TransparentColor = index;
      GifByteType extension[4];
      EGifGCBToExtension(&control, extension);
      ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, sizeof extension, extension) == GIF_OK;
    }
  }
  // The one image covers the whole screen with no local map, so it uses the global one, and it is
  // not interlaced.
  ok = ok && EGifPutImageDesc(gif, 0, 0, width_, height_, false, nullptr) == GIF_OK;
  for (int y = 0; ok && y < height_; ++y)
    ok = EGifPutLine(gif, indices.data() + static_cast<std::size_t>(y) * width_, width_) == GIF_OK;
  GifFreeMapObject(map);
  // The file is closed even after an earlier failure, and a failed close also makes the answer
  // false.
  if (EGifCloseFile(gif, &error) != GIF_OK) ok = false;
  return ok;
}

// Only the first frame is read; its own map is preferred over the global one. The frame's size
// becomes the bitmap's size, and its offset on the screen is not applied. Any index past the map's
// end rejects the whole file.
std::optional<Bitmap> Bitmap::LoadGif(const std::string& native_path) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(native_path.c_str(), &error);
  if (gif == nullptr) return std::nullopt;
  std::optional<Bitmap> result;
  if (DGifSlurp(gif) == GIF_OK && gif->ImageCount > 0) {
    const SavedImage& image = gif->SavedImages[0];
    const ColorMapObject* map = image.ImageDesc.ColorMap != nullptr ? image.ImageDesc.ColorMap : gif->SColorMap;
    const int w = image.ImageDesc.Width, h = image.ImageDesc.Height;
    if (map != nullptr && w > 0 && h > 0 && image.RasterBits != nullptr) {
      Bitmap bitmap(w, h);
      bool ok = true;
      for (int y = 0; y < h && ok; ++y)
        for (int x = 0; x < w; ++x) {
          const int index = image.RasterBits[static_cast<std::size_t>(y) * w + x];
          if (index >= map->ColorCount) {
            ok = false;
            break;
          }
          const GifColorType& c = map->Colors[index];
          bitmap.SetPixel(x, y, RgbColor(c.Red, c.Green, c.Blue));
        }
      GraphicsControlBlock control{};
      if (ok && DGifSavedExtensionToGCB(gif, 0, &control) == GIF_OK && control.TransparentColor >= 0 &&
          control.TransparentColor < map->ColorCount) {
        const GifColorType& c = map->Colors[control.TransparentColor];
        bitmap.TransparentColor = RgbColor(c.Red, c.Green, c.Blue);
      }
      if (ok) result = std::move(bitmap);
    }
  }
  // The file is closed on every path once it has been opened.
  DGifCloseFile(gif, &error);
  return result;
}

}  // namespace platform
