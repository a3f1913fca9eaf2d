// MediaSystem: the media system the program uses, and its defaults.
#include "platform/media/mediadevice.h"

#include "platform/files/exception.h"

namespace platform {
namespace {
// The installed system is kept in a function-local static, so it exists on first use from any
// file; Media and SetMedia both read and replace this one pointer.
std::shared_ptr<MediaSystem>& Installed() {
  static std::shared_ptr<MediaSystem> media;
  return media;
}
}  // namespace

MediaSystem::~MediaSystem() = default;

// The reference points into the shared pointer that Installed holds, so a later SetMedia that
// replaces it can end this object's life when no other shared_ptr still owns it.
MediaSystem& Media() {
  if (!Installed()) throw Exception("No media system is installed.");
  return *Installed();
}

// Passing an empty pointer uninstalls the system, and Media throws again after that.
void SetMedia(std::shared_ptr<MediaSystem> media) { Installed() = std::move(media); }

// kNone and any code not listed here fall to default and give an empty string.
std::string MediaErrorText(MediaError code) {
  switch (code) {
    case media_error::kInvalidDeviceId: return "The device is not open: its identifier is not valid.";
    case media_error::kHardware: return "The sound system failed. Check that a sound device is present and working.";
    case media_error::kInvalidDeviceName: return "There is no device for this kind of file.";
    case media_error::kUnsupportedFunction: return "The device cannot carry out this command.";
    case media_error::kFileNotFound: return "The file cannot be found. Check the folder and the file name.";
    case media_error::kOutOfRange: return "The value is out of range for this device.";
    case media_error::kFileNotSaved:
      return "The file could not be saved. Check that the folder exists and can be written.";
    case media_error::kCannotPlayFile: return "The file cannot be played: its format is not one the device reads.";
    case media_error::kNoWindow: return "The video cannot be shown in this window.";
    default: return {};
  }
}

}  // namespace platform
