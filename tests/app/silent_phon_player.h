#pragma once
// TSilentPhonPlayer: a phonetics player without sound for the tests. It keeps every command in a
// log, knows a WAV file's length from its header, and "plays" at once; a recording saves a copy
// of RecordingSource (a WAV file named by whoever set it) when there is one. Header-only, so that
// benchmarks of the phonetics view can stand it in for the media device too.
#include <cmath>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "app/phonetics/view_player.h"
#include "platform/files/pathmap.h"
#include "sound/files/sample_sources.h"

class TSilentPhonPlayer : public TPhonPlayer {
 public:
  void SetDeviceType(std::uint8_t Index) override { Log.push_back("DeviceType " + std::to_string(Index)); }
  void SetTimeFormat(std::uint8_t Format) override { Log.push_back("TimeFormat " + std::to_string(Format)); }
  void SetAutoClose(bool Value) override { Log.push_back(std::string("AutoClose ") + (Value ? "1" : "0")); }
  void SetFileName(const std::string& Name) override { FileName = Name; }

  void Open() override {
    Log.push_back("Open " + FileName);
    if (!platform::FileExists(FileName)) throw EMCIDeviceError("The specified file was not found.");
    TWavFileSource source;
    try {
      source.Open(platform::ToNativePath(FileName));
    } catch (const std::exception&) {
      throw EMCIDeviceError("The file cannot be played on the specified device.");
    }
    const std::int32_t rate = source.Rate();
    length_ =
        rate > 0 ? static_cast<std::int32_t>(std::llround(1000.0 * static_cast<double>(source.Length()) / rate)) : 0;
    source.Close();
    IsOpen = true;
  }

  void Close() override {
    if (IsOpen) Log.push_back("Close");
    IsOpen = false;
  }

  std::int32_t GetLength() override {
    if (!IsOpen) throw EMCIDeviceError("MCI device not open.");
    return length_;
  }

  void SetStartPos(std::int32_t Pos) override { Log.push_back("From " + std::to_string(Pos)); }
  void SetEndPos(std::int32_t Pos) override { Log.push_back("To " + std::to_string(Pos)); }

  void Play() override {
    if (!IsOpen) throw EMCIDeviceError("MCI device not open.");
    Log.push_back("Play");
  }

  void StartRecording() override {
    if (!IsOpen) throw EMCIDeviceError("MCI device not open.");
    if (NoCaptureDevice) throw EMCIDeviceError("There is no sound input device.");
    Log.push_back("Record");
    recording_ = true;
  }

  void Stop() override {
    Log.push_back("Stop");
    recording_ = false;
  }

  void Save() override {
    if (!IsOpen) throw EMCIDeviceError("MCI device not open.");
    Log.push_back("Save " + FileName);
    if (RecordingSource.empty()) return;
    std::error_code error;
    std::filesystem::copy_file(RecordingSource, platform::ToNativePath(FileName),
                               std::filesystem::copy_options::overwrite_existing, error);
    if (error) throw EMCIDeviceError("The file cannot be saved.");
  }

  bool Recording() const override { return recording_; }

  std::vector<std::string> Log;
  std::string FileName;
  bool IsOpen = false;
  // Native path of the WAV file a recording yields; none: the recording file stays as it was.
  std::string RecordingSource;
  // Recording fails as on a machine without a microphone.
  bool NoCaptureDevice = false;

 private:
  std::int32_t length_ = 0;
  bool recording_ = false;
};
