#pragma once
// RgbImage: a picture as plain RGB pixels, as a screenshot gives it and a JPEG file keeps it.
#include <cstdint>
#include <vector>

namespace platform {

// Rows top to bottom, three bytes (red, green, blue) per pixel, no padding.
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
};

}  // namespace platform
