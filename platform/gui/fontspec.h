#pragma once
// FontSpec: the attributes of a font as the options file sets them and the pictures draw with
// them.
#include <cstdint>
#include <string>

#include "platform/gui/colors.h"

namespace platform {

struct FontSpec {
  enum Style : std::uint8_t { Bold = 1, Italic = 2, Underline = 4, StrikeOut = 8 };

  std::int32_t CharSet = 1;  // the default character set
  std::string Name = "Sans";
  std::int32_t Size = 8;  // points
  platform::Color Color = clWindowText;
  std::uint8_t Styles = 0;  // a set of Style bits

  bool IsBold() const { return (Styles & Bold) != 0; }
};

}  // namespace platform
