// WriteJpegFile, ReadJpegFile: baseline JPEG files through libjpeg, whose errors become exceptions.
#include "platform/pictures/jpegfile.h"

#include <jpeglib.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/files/atomicfile.h"
#include "platform/files/cfile.h"
#include "platform/files/exception.h"
#include "platform/files/pathmap.h"

namespace platform {
namespace {

// libjpeg reports a fatal error through its error manager; we leave the library by a jump back
// into the caller's frame and raise an exception there, never from inside the library.
struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void OnJpegError(j_common_ptr info) {
  auto* error = reinterpret_cast<JpegError*>(info->err);
  (*info->err->format_message)(info, error->message);
  std::longjmp(error->jump, 1);
}

// The compressor lives in a plain function without objects that need destruction, so that the
// jump out of the library skips no destructor.
// The picture goes to memory that libjpeg allocates (`buffer`, `size`, the caller's to free with
// std::free, also after a failure).
bool Compress(unsigned char** buffer, unsigned long* size, const RgbImage& image, int quality, JpegError& error) {
  jpeg_compress_struct info{};
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = OnJpegError;
  if (setjmp(error.jump) != 0) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, buffer, size);
  info.image_width = static_cast<JDIMENSION>(image.width);
  info.image_height = static_cast<JDIMENSION>(image.height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  const auto stride = static_cast<std::size_t>(image.width) * 3;
  while (info.next_scanline < info.image_height) {
    auto* row = const_cast<JSAMPLE*>(image.pixels.data() + info.next_scanline * stride);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

bool Decompress(std::FILE* file, RgbImage& image, JpegError& error) {
  jpeg_decompress_struct info{};
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = OnJpegError;
  if (setjmp(error.jump) != 0) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, file);
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  image.width = static_cast<int>(info.output_width);
  image.height = static_cast<int>(info.output_height);
  const auto stride = static_cast<std::size_t>(image.width) * 3;
  image.pixels.assign(stride * static_cast<std::size_t>(image.height), 0);
  while (info.output_scanline < info.output_height) {
    JSAMPLE* row = image.pixels.data() + info.output_scanline * stride;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

}  // namespace

void WriteJpegFile(const std::string& program_path, const RgbImage& image, int quality, mode_t new_file_mode) {
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 3) {
    throw Exception("No picture to write to " + program_path);
  }
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  JpegError error{};
  const bool compressed = Compress(&buffer, &size, image, quality, error);
  const std::unique_ptr<unsigned char, void (*)(void*)> owned(buffer, &std::free);
  if (!compressed) throw Exception("Unable to write to " + program_path + ": " + error.message);
  // The new file takes the old one's place whole: a reader, a kill or another copy writing its
  // own picture at the same moment never meets half a picture.
  try {
    ReplaceFileContent(ToNativePath(program_path), std::string_view(reinterpret_cast<const char*>(buffer), size),
                       new_file_mode);
  } catch (const FileReplaceError& failure) {
    throw Exception("Unable to write to " + program_path + ": " + std::strerror(failure.Code()));
  }
}

RgbImage ReadJpegFile(const std::string& program_path) {
  UniqueFile file(std::fopen(ToNativePath(program_path).c_str(), "rb"));
  if (!file) throw Exception("Unable to read " + program_path);
  RgbImage image;
  JpegError error{};
  if (!Decompress(file.get(), image, error)) throw Exception("Not a JPEG file: " + program_path + ": " + error.message);
  return image;
}

}  // namespace platform
