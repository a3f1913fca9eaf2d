#pragma once
// TPhonPlayer: what the phonetics view asks of its media player, a wave-audio device opened on
// a file and played between two positions in milliseconds, closed before every new action. The
// view holds its player through this interface, so that the program's MCI player and a test's
// recorder can stand behind it. A failing command raises EMCIDeviceError.
#include <cstdint>
#include <memory>
#include <string>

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
