#pragma once
// What the phonetics view asks of its media player: a wave-audio device opened on a file and
// played between two positions in milliseconds, closed before every new action. The view holds
// its player through this interface, so that the program's MCI player and a test's recorder
// can stand behind it. A failing command raises EMCIDeviceError.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/files/exception.h"

#include "app/media/media_player.h"

class TPhonPlayer {
 public:
  virtual ~TPhonPlayer() = default;
  virtual void SetDeviceType(std::uint8_t Index) = 0;
  virtual void SetTimeFormat(std::uint8_t Format) = 0;
  virtual void SetAutoClose(bool Value) = 0;
  virtual void SetFileName(const std::string& Name) = 0;
  virtual void Open() = 0;
  virtual void Close() = 0;
  // Milliseconds.
  virtual std::int32_t GetLength() = 0;
  virtual void SetStartPos(std::int32_t Pos) = 0;
  virtual void SetEndPos(std::int32_t Pos) = 0;
  virtual void Play() = 0;
  // Records into the file opened until Stop; Save writes it to that file.
  virtual void StartRecording() = 0;
  virtual void Stop() = 0;
  virtual void Save() = 0;
  // A recording runs.
  virtual bool Recording() const = 0;
};

// A player without sound: it keeps every command in a log, knows a WAV file's length from its
// header, and "plays" at once; a recording saves a copy of RecordingSource (a WAV file named by
// whoever set it) when there is one. It stands in wherever no media device is wanted.
class TSilentPhonPlayer : public TPhonPlayer {
 public:
  void SetDeviceType(std::uint8_t Index) override;
  void SetTimeFormat(std::uint8_t Format) override;
  void SetAutoClose(bool Value) override;
  void SetFileName(const std::string& Name) override;
  void Open() override;
  void Close() override;
  std::int32_t GetLength() override;
  void SetStartPos(std::int32_t Pos) override;
  void SetEndPos(std::int32_t Pos) override;
  void Play() override;
  void StartRecording() override;
  void Stop() override;
  void Save() override;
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
