#pragma once
// TPhonView, the phonetics view: selects model sounds from the sound base, cuts, plays and draws
// them into the main page's pictures, and loads the valuation library that marks the learner's
// sound. The operations the main window calls are virtual so that tests can watch the calls.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/course/sound_base_index.h"
#include "app/phonetics/phonetics_statistics.h"
#include "app/phonetics/segment_records.h"
#include "app/phonetics/view_player.h"
#include "app/phonetics/wave_sound.h"
#include "platform/gui/colors.h"
#include "platform/gui/fontspec.h"
#include "platform/pictures/bitmap.h"
#include "valuation/valuation.h"

namespace platform {
class Browser;
class Element;
class Page;
class PictureLookup;
class Timer;
}  // namespace platform

// One column of an envelope: the largest sample in the low 16 bits, the smallest in the high
// 16 bits, both signed.
using TEnvelopeEntry = std::uint32_t;
TEnvelopeEntry MakeEnvelopeEntry(std::int32_t Largest, std::int32_t Smallest);
std::int16_t EnvelopeLargest(TEnvelopeEntry Entry);
std::int16_t EnvelopeSmallest(TEnvelopeEntry Entry);

// The sound type of a code's first letter: z 0, d 1, s 2, f 3; -1 for any other.
int SoundTypeOfLetter(char Letter);

class TPhonView {
 public:
  // A view for the main window: the valuation library when UseMark is on, the MCI player.
  TPhonView();
  explicit TPhonView(std::unique_ptr<TPhonPlayer> Player);
  virtual ~TPhonView();
  TPhonView(const TPhonView&) = delete;
  TPhonView& operator=(const TPhonView&) = delete;

  virtual void SetBrowser(platform::Browser* Browser);
  // Whether a recording runs.
  virtual bool IsMCIActive();
  virtual bool IsSimpleRecord() { return SimpleRecord; }
  // The record of a sound without making it current; its position, negative when absent.
  virtual std::int32_t GetSoundRecord(const std::string& Name, std::int32_t Index, TSoundRec& Rec);
  virtual bool SelectSound(const std::string& Name, std::int32_t Index);
  virtual void ShowTexts();
  virtual void ClearTempFiles();

  // Sound selection and playback.
  virtual bool LoadSound(const std::string& Name, std::int32_t Index);
  virtual bool PlaySound(const std::string& Name, std::int32_t Index);
  virtual void StopPlay();
  virtual void RePlayModel();
  virtual void RePlayUser();
  virtual void Redraw();

  // Recording and the learner's sound.
  virtual void StartRecord();
  virtual void StartSimpleRecord();
  virtual void StopRecord();
  virtual bool ShowUserSound();
  virtual bool ShowPhonUser(bool Play);
  virtual void ClearUserSound();
  virtual void ShiftUserLeft();
  virtual void ShiftUserRight();
  virtual void WidthUserExpand();
  virtual void WidthUserCramp();
  virtual void TestValuation();

  // Valuation and marks.
  virtual void Valuation();
  virtual bool ShowMark(std::int32_t X);
  virtual void RePlayModelSegment(std::int32_t X);
  virtual void MakeMarkPicture(bool Full);
  virtual void FillMark();
  virtual void FillMarkCommon();
  virtual void ShowStatPhon();
  // Opens the valuation library's own window; nothing when the library was not loaded.
  virtual void ShowForm();

  // --- recording --------------------------------------------------------------------------------
  void TimerTimer();
  void CreateRecordFile(std::string& FileName);
  // Normalises the recording into the normalised file. False (with a message) when the
  // recording cannot be read.
  bool NormalizeRecording(const std::string& Source, std::string& Result);
  // Normalises, loads, aligns and valuates the recording; false when there was none to take.
  bool PrepareUserSound();
  void ShowProgress(bool On);
  std::int32_t MsToModelSample(double Ms) const;
  // The script argument texts of the mark pages (what FillMark and FillMarkCommon send).
  std::string FillMarkArgument();
  std::string FillMarkCommonArgument();

  // --- the model sound ------------------------------------------------------------------------
  bool PrepareModelFile(const std::string& FileName);
  // Forgets the prepared copies and keeps `Why` for the error: false, for PrepareModelFile.
  bool ModelFileFailed(std::string Why);
  void LoadModelSound(const TSoundRec& Rec, std::string& FileName);
  bool ShowPhonModel(const TSoundRec& Rec, bool Play);
  static void UrlToFileName(const std::string& Url, std::string& FileName);
  bool PlayWaveFilePos(const std::string& FileName, double StartMs, double EndMs);
  bool PlayWaveFile(const std::string& FileName);
  bool PlayUserSegment(const std::string& FileName);
  bool PlayModelSegment(const std::string& FileName);
  void ShowUserEmpty();

  // --- envelopes and pictures -----------------------------------------------------------------
  void BuildModelEnvelope(const TWave& Wave, std::int32_t From, std::int32_t To, std::int32_t Width,
                          std::vector<TEnvelopeEntry>& List) const;
  void BuildUserEnvelope(std::int32_t From, std::int32_t To, std::vector<TEnvelopeEntry>& List,
                         std::int32_t Width) const;
  std::int32_t XOfMs(std::int32_t Ms, std::int32_t Width) const;
  void DrawPicture(platform::Bitmap& Picture, std::int32_t Width, std::int32_t Height,
                   const std::vector<TEnvelopeEntry>* Envelope, const std::string& Labels);
  void MakeModelPicture(bool Full);
  void MakeUserPicture(bool Full);
  void SetImageSrc(const platform::Bitmap& Picture, platform::Element* Element, const std::string& FileName);
  void ModelPicturePath(std::string& Path) const;
  void UserPicturePath(std::string& Path) const;
  void MarkPicturePath(std::string& Path) const;
  void MarkStyle(std::int32_t Mark, platform::Color& Color, std::string& ColorText, std::string& ClassName) const;
  void MarkColorText(std::int32_t Mark, std::string& Text) const;
  platform::Color MarkColor(std::int32_t Mark) const;
  void MarkClass(std::int32_t Mark, std::string& ClassName) const;
  std::int32_t MsToUserSample(double Ms) const;

  // The time of day in the picture file names; the system clock unless a test sets it.
  std::function<std::string()> TimeText;

  // --- state ----------------------------------------------------------------------------------
  TWave UserSound;
  TWave ModelSound;
  TPhonSegments Segments;
  bool RebuildSegments = true;
  std::vector<TEnvelopeEntry> ModelEnvelope, UserEnvelope;
  std::unique_ptr<TPhonPlayer> Player;
  platform::Bitmap ModelPictureImage, UserPictureImage, MarkPictureImage;
  std::string ModelPictureName, UserPictureName, MarkPictureName;
  std::string Translation, Transcription;
  std::string LabelString;
  TSoundRec CurrentSound;
  std::int32_t CurrentIndex = -1;
  std::string ModelTempFile, RecordFile, NormalizedFile;
  std::string PreparedWavFile, PreparedSF6Copy;
  std::int32_t ModelSampleCount = 0, ModelMs = 0, ModelRate = 22050, RecordRate = 22050;
  std::int32_t ModelPeak = 0;
  platform::Color PenColor = platform::clWhite;
  platform::FontSpec Font;
  double Shift = 0.0, Zoom = 1.0;
  bool PhoneViewAlign = false;
  bool SimpleRecord = false, SimpleRecord2 = false;
  bool UserSoundPresent = false;
  std::int32_t ChosenSegment = 0, ChosenModelSegment = 0, CommonMark = -1;
  std::uint32_t RecordStartTick = 0, RecordStopTick = 0;
  std::unique_ptr<platform::Timer> RecordTimer;

  // The valuation library's entry points; null when not found (or UseMark is off).
  void* LibraryHandle = nullptr;
  TValuationVowel ValuationVowelProc = nullptr;
  TLoadFilters LoadFiltersProc = nullptr;
  TPrepareData PrepareDataProc = nullptr;
  TFillDebugForm FillDebugFormProc = nullptr;
  TMarkCommon MarkCommonProc = nullptr;
  TShowForm ShowFormProc = nullptr;
  // Optional: what the library's last call had to report; null for a library without it.
  TValuationMessage ValuationMessageProc = nullptr;
  // Its report last told in the console: the library keeps a report until the next alignment.
  std::string ToldValuationMessage;

  // EndMs - StartMs of the current model sound.
  std::int32_t ModelDuration = 0;
  // A timed recording was taken.
  bool UserPresent = false;
  bool ValuationPending = false;
  // The model picture was drawn and not redrawn since.
  bool ModelPicture = false;
  std::unique_ptr<TPhStat> Stat;

 protected:
  // The page shown in the browser now; null without one.
  std::shared_ptr<platform::Page> Document();
  std::unique_ptr<platform::Element> ElementById(const std::string& Id);
  // Asks the page shown for a picture and its size (platform::Page::AskPicture); null without a page.
  std::unique_ptr<platform::PictureLookup> AskPicture(const std::string& Id);

 private:
  void Construct();
  void LoadValuationLibrary();
  // The library's report of its last call, when it has one, as a red console line.
  void ReportValuationMessage();
  platform::Timer& Timer();
  // Creates the recording file and starts the player recording into it; false, after a message,
  // when the sound input cannot be opened.
  bool BeginRecording();
  // The part of a sound from First for Count samples, cut to the sound.
  static void PartOf(const TWave& Source, std::int64_t First, std::int64_t Count, TWave& Part);
  // Draws a picture's new file and hands it to its element.
  void WritePictureFile(const platform::Bitmap& Picture, platform::Element* Element, const char* BaseName,
                        std::string& CurrentName);
  void BordersAndLabels(platform::Bitmap& Bitmap, const std::string& Labels);
  std::string DefaultTimeText() const;

  // A picture's size as read with its lookup. It serves the drawings of the call that looked the
  // picture up (a TSizesOfThisCall there); a drawing started from elsewhere reads the page again.
  struct TPictureSize {
    std::int32_t Width = 0, Height = 0;
  };
  class TSizesOfThisCall {
   public:
    explicit TSizesOfThisCall(TPhonView& View) : view_(View) {}
    ~TSizesOfThisCall() { view_.model_size_ = view_.user_size_ = view_.mark_size_ = std::nullopt; }
    TSizesOfThisCall(const TSizesOfThisCall&) = delete;
    TSizesOfThisCall& operator=(const TSizesOfThisCall&) = delete;

   private:
    TPhonView& view_;
  };
  // The lookup's answer becomes the picture's element and known size; no lookup, no element.
  static void TakePicture(platform::PictureLookup* Lookup, std::unique_ptr<platform::Element>& Element,
                          std::optional<TPictureSize>& Size);
  static TPictureSize SizeOf(const platform::Element& Element, const std::optional<TPictureSize>& Known);

  platform::Browser* browser_ = nullptr;
  std::shared_ptr<platform::Page> document_;
  std::unique_ptr<platform::Element> model_image_, user_image_, mark_image_;
  std::optional<TPictureSize> model_size_, user_size_, mark_size_;
  std::string model_image_id_, user_image_id_, translation_id_, transcription_id_;
  // Per picture, the last time text used for its file and a counter within it: two drawings
  // within one second must not share a file name, or the page would keep the cached picture.
  std::map<std::string, std::pair<std::string, int>> file_times_;
  // Why the last PrepareModelFile failed, in the program's code page; empty after a success.
  std::string model_file_error_;
};
