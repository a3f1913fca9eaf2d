#pragma once
// WriteJpegFile, ReadJpegFile: RGB pictures as baseline JPEG files (libjpeg-turbo).
#include <sys/types.h>

#include <string>

#include "platform/gui/rgbimage.h"

namespace platform {

// Writes the image as a baseline JPEG file of the given quality (1 to 100), replacing an older
// file whole; a new file gets `new_file_mode`. Raises Exception naming the file when it cannot be
// written or the image is empty.
void WriteJpegFile(const std::string& program_path, const RgbImage& image, int quality, mode_t new_file_mode = 0666);

// Reads a JPEG file back into RGB pixels; raises Exception when it is no JPEG file.
RgbImage ReadJpegFile(const std::string& program_path);

}  // namespace platform
