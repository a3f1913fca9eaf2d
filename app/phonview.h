#pragma once
// The phonetics view: selects model sounds from the sound base, plays and draws them, records
// the learner and valuates the recording. This version carries the operations the main window
// and its page commands call, each doing nothing yet; they are virtual so that tests can watch
// the calls.
#include <cstdint>
#include <memory>
#include <string>

#include "app/sbflist.h"

namespace platform {
class Browser;
}

// The marks of the current exercise page, stored in the statistics file.
class TPhStat {
 public:
  virtual ~TPhStat() = default;
  virtual void Load() {}
  virtual void Save() {}
  std::int32_t Count = 0;
};

class TPhonView {
 public:
  TPhonView() : Stat(std::make_unique<TPhStat>()) {}
  virtual ~TPhonView() = default;
  TPhonView(const TPhonView&) = delete;
  TPhonView& operator=(const TPhonView&) = delete;

  virtual void SetBrowser(platform::Browser* Browser) { (void)Browser; }
  // Whether a recording runs.
  virtual bool IsMCIActive() { return false; }
  virtual bool IsSimpleRecord() { return false; }
  // The record of a sound without making it current; its position, negative when absent.
  virtual std::int32_t GetSoundRecord(const std::string& Name, std::int32_t Index, TSoundRec& Rec) {
    (void)Name, (void)Index, (void)Rec;
    return -1;
  }
  virtual bool SelectSound(const std::string& Name, std::int32_t Index) {
    (void)Name, (void)Index;
    return false;
  }
  virtual void ShowTexts() {}
  virtual void ClearTempFiles() {}

  // Sound selection and playback.
  virtual bool LoadSound(const std::string& Name, std::int32_t Index) {
    (void)Name, (void)Index;
    return false;
  }
  virtual bool PlaySound(const std::string& Name, std::int32_t Index) {
    (void)Name, (void)Index;
    return false;
  }
  virtual void StopPlay() {}
  virtual void RePlayModel() {}
  virtual void RePlayUser() {}
  virtual void Redraw() {}

  // Recording and the learner's sound.
  virtual void StartRecord() {}
  virtual void StartSimpleRecord() {}
  virtual void StopRecord() {}
  virtual bool ShowUserSound() { return false; }
  virtual bool ShowPhonUser(bool Play) {
    (void)Play;
    return false;
  }
  virtual void ClearUserSound() {}
  virtual void ShiftUserLeft() {}
  virtual void ShiftUserRight() {}
  virtual void WidthUserExpand() {}
  virtual void WidthUserCramp() {}
  virtual void TestValuation() {}

  // Valuation and marks.
  virtual void Valuation() {}
  virtual bool ShowMark(std::int32_t X) {
    (void)X;
    return false;
  }
  virtual void RePlayModelSegment(std::int32_t X) { (void)X; }
  virtual void MakeMarkPicture(bool Full) { (void)Full; }
  virtual void FillMark() {}
  virtual void FillMarkCommon() {}
  virtual void ShowStatPhon() {}
  // Opens the valuation library's own window; nothing when the library was not loaded.
  virtual void ShowForm() {}

  // EndMs - StartMs of the current model sound.
  std::int32_t ModelDuration = 0;
  // A timed recording was taken.
  bool UserPresent = false;
  bool ValuationPending = false;
  // The model picture was drawn and not redrawn since.
  bool ModelPicture = false;
  std::unique_ptr<TPhStat> Stat;
};
