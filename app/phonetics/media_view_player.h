#pragma once
// TMCIPhonPlayer: the phonetics view's player in the program, the MCI media player on a wave-audio
// device.
#include "app/media/media_player.h"
#include "app/phonetics/view_player.h"

class TMCIPhonPlayer : public TPhonPlayer {
 public:
  void SetDeviceType(std::uint8_t Index) override { mci_.SetDeviceType(Index); }
  // The format goes to the device when there is one; the player keeps the answer, and a run
  // without a media system (tests of other parts) has nothing to send it to.
  void SetTimeFormat(std::uint8_t Format) override;
  void SetAutoClose(bool Value) override { mci_.SetAutoClose(Value); }
  void SetFileName(const std::string& Name) override { mci_.SetFileName(Name); }
  void Open() override { mci_.Open(); }
  void Close() override { mci_.Close(); }
  std::int32_t GetLength() override { return mci_.GetLength(); }
  void SetStartPos(std::int32_t Pos) override { mci_.SetStartPos(Pos); }
  void SetEndPos(std::int32_t Pos) override { mci_.SetEndPos(Pos); }
  void Play() override { mci_.Play(); }
  void StartRecording() override { mci_.StartRecording(); }
  void Stop() override { mci_.Stop(); }
  void Save() override { mci_.Save(); }
  bool Recording() const override { return mci_.Recording; }

  TMCISystem& MCISystem() { return mci_; }

 private:
  TMCISystem mci_;
};
