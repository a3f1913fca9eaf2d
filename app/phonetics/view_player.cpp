/*
 * A player that plays nothing: each command is appended as text to Log, and Open reads the named
 * WAV file only to learn its length. GetLength, Play, StartRecording and Save need a successful
 * Open and raise EMCIDeviceError otherwise; Save copies RecordingSource over the opened file when
 * one is set.
 */
#include "app/phonetics/view_player.h"

#include <cmath>
#include <filesystem>
#include <system_error>

#include "platform/files/pathmap.h"
#include "sound/files/sample_sources.h"

void TSilentPhonPlayer::SetDeviceType(std::uint8_t Index) { Log.push_back("DeviceType " + std::to_string(Index)); }
void TSilentPhonPlayer::SetTimeFormat(std::uint8_t Format) { Log.push_back("TimeFormat " + std::to_string(Format)); }
void TSilentPhonPlayer::SetAutoClose(bool Value) { Log.push_back(std::string("AutoClose ") + (Value ? "1" : "0")); }
void TSilentPhonPlayer::SetFileName(const std::string& Name) { FileName = Name; }

void TSilentPhonPlayer::Open() {
  Log.push_back("Open " + FileName);
  if (!platform::FileExists(FileName)) throw EMCIDeviceError("The specified file was not found.");
  TWavFileSource source;
  try {
    source.Open(platform::ToNativePath(FileName));
  } catch (const std::exception&) {
    throw EMCIDeviceError("The file cannot be played on the specified device.");
  }
  const std::int32_t rate = source.Rate();
  // Milliseconds from the source's length and rate, rounded to nearest: a length of 44100 at rate
  // 22050 gives 2000; a rate of 0 or less gives 0.
  length_ =
      rate > 0 ? static_cast<std::int32_t>(std::llround(1000.0 * static_cast<double>(source.Length()) / rate)) : 0;
  source.Close();
  // IsOpen is set only after the file was read through, so a throw above leaves it as it was.
  IsOpen = true;
}

void TSilentPhonPlayer::Close() {
  // Only an open device logs "Close", so repeated calls add a single entry.
  if (IsOpen) Log.push_back("Close");
  IsOpen = false;
}

std::int32_t TSilentPhonPlayer::GetLength() {
  if (!IsOpen) throw EMCIDeviceError("MCI device not open.");
  return length_;
}

void TSilentPhonPlayer::SetStartPos(std::int32_t Pos) { Log.push_back("From " + std::to_string(Pos)); }
void TSilentPhonPlayer::SetEndPos(std::int32_t Pos) { Log.push_back("To " + std::to_string(Pos)); }

void TSilentPhonPlayer::Play() {
  if (!IsOpen) throw EMCIDeviceError("MCI device not open.");
  Log.push_back("Play");
}

void TSilentPhonPlayer::StartRecording() {
  if (!IsOpen) throw EMCIDeviceError("MCI device not open.");
  if (NoCaptureDevice) throw EMCIDeviceError("There is no sound input device.");
  Log.push_back("Record");
  recording_ = true;
}

void TSilentPhonPlayer::Stop() {
  Log.push_back("Stop");
  recording_ = false;
}

void TSilentPhonPlayer::Save() {
  if (!IsOpen) throw EMCIDeviceError("MCI device not open.");
  Log.push_back("Save " + FileName);
  // Without a RecordingSource the save is only logged and the file is left unchanged.
  if (RecordingSource.empty()) return;
  std::error_code error;
  std::filesystem::copy_file(RecordingSource, platform::ToNativePath(FileName),
                             std::filesystem::copy_options::overwrite_existing, error);
  if (error) throw EMCIDeviceError("The file cannot be saved.");
}
