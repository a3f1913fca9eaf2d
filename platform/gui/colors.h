#pragma once
// Color, RgbColor, IdentToColor, ColorToRGB: colours as the options file and the course's
// pictures name them, 32-bit values with red in the low byte, then green, then blue. A value
// with the top byte 0xFF names a system colour by its index; ColorToRGB turns it into the colour
// this platform shows for it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Red in the low byte, then green, then blue (6702148 = 0x664444 is blue 0x66, green 0x44,
// red 0x44). A value with any bit of the high byte set is no plain RGB value.
using Color = std::uint32_t;
constexpr Color RgbColor(unsigned red, unsigned green, unsigned blue) {
  return (red & 0xFFu) | ((green & 0xFFu) << 8) | ((blue & 0xFFu) << 16);
}

constexpr Color clBlack = 0x000000;
constexpr Color clWhite = 0xFFFFFF;
constexpr Color clNone = 0x1FFFFFFF;
constexpr Color clDefault = 0x20000000;
constexpr Color kSystemColorFlag = 0xFF000000;
constexpr Color clWindowText = kSystemColorFlag | 8;

// The colour of a name such as "clRed" or "clBtnFace", ignoring letter case.
std::optional<Color> IdentToColor(std::string_view name);
// The plain RGB value of a colour; system colours map to a fixed light theme.
Color ColorToRGB(Color color);

}  // namespace platform
