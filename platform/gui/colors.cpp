// IdentToColor, ColorToRGB: the colour names of the options file and the system colours' theme.
#include "platform/gui/colors.h"

#include <array>

#include "platform/files/textcodec.h"

namespace platform {
namespace {

// Names keep their "cl" prefix, since IdentToColor compares whole names.
struct NamedColor {
  const char* name;
  Color color;
};

// A system colour keeps the flag in the top byte and the index in the low byte: System(15) is
// 0xFF00000F.
constexpr Color System(Color index) { return kSystemColorFlag | index; }

// Searched in order by IdentToColor. Plain colours keep red in the low byte, so clRed is 0x0000FF.
// System indices 8 and 25 have no name here; clWindowText in colors.h is index 8. The 51 in the
// type must match the count of entries.
constexpr std::array<NamedColor, 51> kNamedColors = {{
    {"clBlack", 0x000000},
    {"clMaroon", 0x000080},
    {"clGreen", 0x008000},
    {"clOlive", 0x008080},
    {"clNavy", 0x800000},
    {"clPurple", 0x800080},
    {"clTeal", 0x808000},
    {"clGray", 0x808080},
    {"clSilver", 0xC0C0C0},
    {"clRed", 0x0000FF},
    {"clLime", 0x00FF00},
    {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000},
    {"clFuchsia", 0xFF00FF},
    {"clAqua", 0xFFFF00},
    {"clWhite", 0xFFFFFF},
    {"clMoneyGreen", 0xC0DCC0},
    {"clSkyBlue", 0xF0CAA6},
    {"clCream", 0xF0FBFF},
    {"clMedGray", 0xA4A0A0},
    {"clNone", clNone},
    {"clDefault", clDefault},
    {"clScrollBar", System(0)},
    {"clBackground", System(1)},
    {"clActiveCaption", System(2)},
    {"clInactiveCaption", System(3)},
    {"clMenu", System(4)},
    {"clWindow", System(5)},
    {"clWindowFrame", System(6)},
    {"clMenuText", System(7)},
    {"clCaptionText", System(9)},
    {"clActiveBorder", System(10)},
    {"clInactiveBorder", System(11)},
    {"clAppWorkSpace", System(12)},
    {"clHighlight", System(13)},
    {"clHighlightText", System(14)},
    {"clBtnFace", System(15)},
    {"clBtnShadow", System(16)},
    {"clGrayText", System(17)},
    {"clBtnText", System(18)},
    {"clInactiveCaptionText", System(19)},
    {"clBtnHighlight", System(20)},
    {"cl3DDkShadow", System(21)},
    {"cl3DLight", System(22)},
    {"clInfoText", System(23)},
    {"clInfoBk", System(24)},
    {"clHotLight", System(26)},
    {"clGradientActiveCaption", System(27)},
    {"clGradientInactiveCaption", System(28)},
    {"clMenuHighlight", System(29)},
    {"clMenuBar", System(30)},
}};

// One light theme for the system colours, indexed as above (8 is the window text).
constexpr std::array<Color, 31> kSystemRgb = {
    RgbColor(200, 200, 200), RgbColor(0, 0, 0),       RgbColor(153, 180, 209), RgbColor(191, 205, 219),
    RgbColor(240, 240, 240), RgbColor(255, 255, 255), RgbColor(100, 100, 100), RgbColor(0, 0, 0),
    RgbColor(0, 0, 0),       RgbColor(0, 0, 0),       RgbColor(180, 180, 180), RgbColor(244, 247, 252),
    RgbColor(171, 171, 171), RgbColor(0, 120, 215),   RgbColor(255, 255, 255), RgbColor(240, 240, 240),
    RgbColor(160, 160, 160), RgbColor(109, 109, 109), RgbColor(0, 0, 0),       RgbColor(0, 0, 0),
    RgbColor(255, 255, 255), RgbColor(105, 105, 105), RgbColor(227, 227, 227), RgbColor(0, 0, 0),
    RgbColor(255, 255, 225), RgbColor(0, 0, 0),       RgbColor(0, 102, 204),   RgbColor(185, 209, 234),
    RgbColor(215, 228, 242), RgbColor(51, 153, 255),  RgbColor(240, 240, 240)};

}  // namespace

// Both sides go through UpperCase1251, so "CLRED" and "clred" both find clRed. The table names are
// folded again on each call, and an unknown name gives nullopt rather than a default colour.
std::optional<Color> IdentToColor(std::string_view name) {
  const std::string wanted = UpperCase1251(name);
  for (const auto& named : kNamedColors) {
    if (UpperCase1251(named.name) == wanted) return named.color;
  }
  return std::nullopt;
}

Color ColorToRGB(Color color) {
  // Only a top byte of exactly 0xFF marks a system colour. clNone (0x1FFFFFFF) and clDefault
  // (0x20000000) fall through to the mask below and give 0xFFFFFF and 0.
  if ((color & kSystemColorFlag) == kSystemColorFlag) {
    const Color index = color & 0xFF;
    // Example: clBtnFace, 0xFF00000F, is index 15 and gives RGB 240,240,240. An index past the 31
    // entries gives black instead of reading outside the table.
    return index < kSystemRgb.size() ? kSystemRgb[index] : clBlack;
  }
  return color & 0xFFFFFF;
}

}  // namespace platform
