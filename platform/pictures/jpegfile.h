#pragma once
// Pictures as plain RGB pixels, and writing them as baseline JPEG files (libjpeg-turbo).
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Rows top to bottom, three bytes (red, green, blue) per pixel, no padding.
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
};

// Writes the image as a baseline JPEG file of the given quality (1 to 100), replacing an older
// file. Raises Exception naming the file when it cannot be written or the image is empty.
void WriteJpegFile(const std::string& program_path, const RgbImage& image, int quality);

// Reads a JPEG file back into RGB pixels; raises Exception when it is no JPEG file.
RgbImage ReadJpegFile(const std::string& program_path);

}  // namespace platform
