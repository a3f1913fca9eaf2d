// The phonetics view's learner side: the record timer on the manual clock, the normalisation
// on fixture recordings, the user window's shift and zoom, the valuation with the real library
// and the texts of the mark pages.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "app/phonetics/phonetics_view.h"
#include "app/windows/popup_window.h"
#include "phonetics_view_fixture.h"

namespace phonview_test {
namespace {

namespace fs = std::filesystem;

class RecordingBlank : public TFormBlank {
 public:
  void CallScript(std::u16string_view Template, std::u16string_view Arg) override {
    calls.push_back(std::u16string(Template) + u" " + std::u16string(Arg));
  }
  std::vector<std::u16string> calls;
};

class PhonViewRecord : public PhonViewFixture {
 protected:
  void SetUp() override {
    PhonViewFixture::SetUp();
    blank_ = std::make_unique<RecordingBlank>();
    FormBlank = blank_.get();
  }
  void TearDown() override {
    FormBlank = nullptr;
    blank_.reset();
    PhonViewFixture::TearDown();
  }
  // Normalises a recording of these samples at 1000 Hz (skip 40 samples) and reads the result.
  std::vector<std::int16_t> Normalised(const std::vector<std::int16_t>& samples) {
    TPhonView& view = View();
    WriteMonoWav(TempFile("orv_rec.wav"), samples, 1000);
    std::string result;
    EXPECT_TRUE(view.NormalizeRecording(view.RecordFile, result));
    EXPECT_EQ(result, view.NormalizedFile);
    EXPECT_EQ(view.RecordRate, 1000);
    return ReadWavSamples(TempFile("orv_nrm.wav"));
  }
  std::unique_ptr<RecordingBlank> blank_;
};

TEST_F(PhonViewRecord, NormalisationOfSilenceAShortRecordingAndAClick) {
  EXPECT_EQ(Normalised(std::vector<std::int16_t>(100, 0)), std::vector<std::int16_t>(60, 0));
  // 40 ms plus one sample: one sample out, and no peak.
  std::vector<std::int16_t> short_one(41, 0);
  short_one[40] = 500;
  EXPECT_EQ(Normalised(short_one), std::vector<std::int16_t>{0});
  // 40 ms or less: nothing to read, an empty sound, no division by zero.
  EXPECT_TRUE(Normalised(std::vector<std::int16_t>(40, 300)).empty());

  // A steady tone of 1000 with one click of 30000: the counters above the tone's stay empty, so
  // the level is the tone's peak; the click is clipped and the tone scaled up to full range.
  std::vector<std::int16_t> click = Tone(4040, 1000, 20.0);
  click[2000] = 30000;
  const auto out = Normalised(click);
  ASSERT_EQ(out.size(), 4000u);
  EXPECT_EQ(out[1960], 32767);
  // The click's 7.5 per sample moves the mean to 8: the tone runs -1008 to 992, the level is 1008.
  EXPECT_EQ(*std::min_element(out.begin() + 100, out.begin() + 1900), -32767);
  EXPECT_EQ(*std::max_element(out.begin() + 100, out.begin() + 1900), 32246);  // Trunc(992 * 32767 / 1008)
}

TEST_F(PhonViewRecord, ATimedRecordingStopsByItsTimerAndIsShown) {
  WriteMonoWav(WaveFile("m.wav"), Tone(1500 * 8, 8000), 8000);  // 1500 ms
  SetSounds({{"m", "", "", "z", "m.wav", 0, 0}});
  TPhonView& view = View();
  ASSERT_TRUE(view.LoadSound("m", 0));
  WriteMonoWav(base_ + "/learner.wav", Tone(22050, 6000), 22050);
  player_->RecordingSource = base_ + "/learner.wav";
  view.StartRecord();
  EXPECT_TRUE(view.IsMCIActive());
  EXPECT_EQ(view.RecordStopTick - view.RecordStartTick, 2300u);
  // The page asks to stop early, at 800 ms: the timer is set for the remaining 1500 ms.
  gui_->AdvanceTime(800);
  EXPECT_FALSE(view.ShowUserSound());
  EXPECT_TRUE(view.IsMCIActive());
  ASSERT_TRUE(view.RecordTimer);
  EXPECT_TRUE(view.RecordTimer->Enabled());
  gui_->AdvanceTime(1499);
  EXPECT_TRUE(view.IsMCIActive());
  gui_->AdvanceTime(1);
  EXPECT_FALSE(view.IsMCIActive());
  EXPECT_TRUE(view.UserPresent);
  EXPECT_EQ(view.UserSound.Count(), 22050 - 882);  // the first 40 ms left out
  EXPECT_FALSE(view.UserPictureName.empty());
  EXPECT_EQ(player_->Log.back(), "Play");
}

TEST_F(PhonViewRecord, ATimedRecordingEndsEvenWhenThePageNeverAsks) {
  WriteMonoWav(WaveFile("m.wav"), Tone(800, 8000), 8000);  // 100 ms: 1300 ms of recording
  SetSounds({{"m", "", "", "z", "m.wav", 0, 0}});
  TPhonView& view = View();
  ASSERT_TRUE(view.LoadSound("m", 0));
  WriteMonoWav(base_ + "/learner.wav", Tone(22050, 6000), 22050);
  player_->RecordingSource = base_ + "/learner.wav";
  view.StartRecord();
  gui_->AdvanceTime(1300);
  EXPECT_FALSE(view.IsMCIActive());
  EXPECT_TRUE(view.UserPresent);
}

TEST_F(PhonViewRecord, WithoutAMicrophoneOneMessageAndNoRecording) {
  TPhonView& view = View();
  player_->NoCaptureDevice = true;
  view.StartRecord();
  EXPECT_FALSE(view.IsMCIActive());
  EXPECT_FALSE(player_->IsOpen);
  ASSERT_EQ(Texts().size(), 1u);
  EXPECT_EQ(Texts()[0], "Cannot record: the sound input cannot be opened.\rThere is no sound input device.");
  ASSERT_TRUE(!view.RecordTimer || !view.RecordTimer->Enabled());
  view.StartSimpleRecord();
  EXPECT_FALSE(view.IsSimpleRecord());
  EXPECT_EQ(Texts().size(), 2u);
  EXPECT_FALSE(view.ShowUserSound());  // nothing runs: the commands go on quietly
}

TEST_F(PhonViewRecord, AMissingRecordingIsAnErrorNotTheLastOne) {
  TPhonView& view = View();
  WriteMonoWav(TempFile("orv_nrm.wav"), Tone(100, 100), 1000);  // left from before
  EXPECT_FALSE(view.PrepareUserSound());
  ASSERT_EQ(Texts().size(), 1u);
  EXPECT_NE(Texts()[0].find("No recording"), std::string::npos);
  EXPECT_EQ(view.UserSound.Count(), 0);
}

TEST_F(PhonViewRecord, ShiftAndZoomStayInTheirBounds) {
  TPhonView& view = View();
  WriteMonoWav(TempFile("orv_rec.wav"), Tone(5040, 1000), 1000);  // 5 s once normalised
  view.PrepareUserSound();
  ASSERT_EQ(view.UserSound.DurationMs(), 5000);
  view.ShiftUserRight();  // shift 0: nothing
  EXPECT_EQ(view.Shift, 0.0);
  int steps = 0;
  for (double before = -1; before != view.Shift; ++steps) {
    before = view.Shift;
    view.ShiftUserLeft();
  }
  EXPECT_EQ(steps - 1, 49);  // stops one step (100 ms) before the end
  EXPECT_NEAR(view.Shift, 4900.0, 1e-6);
  int expand = 0;
  while (view.Zoom < 2.0) view.WidthUserExpand(), ++expand;
  EXPECT_EQ(expand, 34);
  view.Zoom = 1.0;
  int cramp = 0;
  while (view.Zoom > 0.5) view.WidthUserCramp(), ++cramp;
  EXPECT_EQ(cramp, 17);
}

// Three segments with their marks and values, as the library leaves them.
void FillSegments(TPhonView& view) {
  view.Segments.Resize(3);
  const char* names[] = {"a", "b", "c"};
  const int marks[] = {9, 4, -1};
  for (int i = 0; i < 3; ++i) {
    view.Segments.SetName(i, names[i]);
    view.Segments[i].Mark = marks[i];
  }
  TPhonSegment& b = view.Segments[1];
  b.EntriesUsed = 2;
  b.Pairs[0] = {0.5, 1.0};
  b.Pairs[1] = {0.1, 0.2};
  b.A[0] = 700, b.C[0] = 701, b.B[0] = 650, b.D[0] = 660;
  b.A[1] = 1200, b.C[1] = 1200, b.B[1] = 1100, b.D[1] = 1101;
}

TEST_F(PhonViewRecord, TheMarkPagesGetTheirExactTexts) {
  PhonVar.CurLang = "'ru'";
  TPhonView& view = View();
  FillSegments(view);
  view.ChosenSegment = 1;
  view.FillMark();
  ASSERT_EQ(blank_->calls.size(), 1u);
  EXPECT_EQ(
      blank_->calls[0],
      u"FillMark() 'ru',\"a\",\"b\",\"c\",2,[82,16],[165,33],[\"700 - 655\",\"1200 - 1100\"],\"m3\",\"4\",\"#FFFF00\"");
  EXPECT_EQ(view.ChosenSegment, 0);

  // "Default" sends a blank name; no entries still send entry 0.
  view.Segments.Resize(1);
  view.Segments.SetName(0, "Default");
  view.Segments[0].Mark = -1;
  view.Segments[0].EntriesUsed = 0;
  view.Segments[0].Pairs[0] = {0, 0};
  view.Segments[0].A[0] = view.Segments[0].B[0] = view.Segments[0].C[0] = view.Segments[0].D[0] = 0;
  view.FillMark();
  EXPECT_EQ(blank_->calls[1], u"FillMark() 'ru',\"\",\" \",\"\",0,[0],[0],[\"0 - 0\"],\"m0\",\"-1\",\"#C0C0C0\"");

  // Without the library the common mark is -1.
  FillSegments(view);
  view.Segments[2].Mark = -2;
  view.FillMarkCommon();
  EXPECT_EQ(blank_->calls[2],
            u"FillMarkCommon() 'ru',3,[\"a\",\"b\",\"c\"],[9,4,\" \"],[\"#008000\",\"#FFFF00\",\"#000000\"],\" "
            u"\",\"m0\",\"#000000\"");
}

TEST_F(PhonViewRecord, NamesInScriptsAreEscapedAndFollowTheCourseEncoding) {
  PhonVar.CurLang = "'ru'";
  TPhonView& view = View();
  view.Segments.Resize(1);
  view.Segments.SetName(0, "a\");alert(1);//\xD1\x8F");  // a quote, then "я" in UTF-8
  view.Segments[0].Mark = 9;
  view.FillMarkCommon();
  EXPECT_EQ(blank_->calls.back(),
            u"FillMarkCommon() 'ru',1,[\"a\\\");alert(1);//&#1103;\"],[9],[\"#008000\"],\" \",\"m0\",\"#000000\"");
  PhonVar.BaseFileUtf8 = false;
  view.Segments.SetName(0, "\xFF");  // "я" in Windows-1251
  view.FillMarkCommon();
  EXPECT_EQ(blank_->calls.back(), u"FillMarkCommon() 'ru',1,[\"я\"],[9],[\"#008000\"],\" \",\"m0\",\"#000000\"");
}

// What a library marks: every segment it is given gets 9, and the common mark counts the
// segments it saw.
std::int32_t vowel_calls = 0;
void MarkNine(const TWaveData*, const TWaveData*, TPhonSegment* segment) {
  ++vowel_calls;
  segment->Mark = 9;
  segment->EntriesUsed = 1;
}
std::int32_t CommonOfMarked(const TPhonSegment* segments) {
  const std::int32_t count = reinterpret_cast<const std::int32_t*>(segments)[-1];
  std::int32_t marked = 0;
  for (std::int32_t i = 0; i < count; ++i) marked += segments[i].Mark >= 0 ? 1 : 0;
  return marked;
}

TEST_F(PhonViewRecord, APauseGetsNoMarkAndStaysOutOfTheCommonMarkAndTheStatistics) {
  TPhonView& view = View();
  WriteMonoWav(TempFile("learner.wav"), std::vector<std::int16_t>(3000, 100), 1000);
  ASSERT_TRUE(view.UserSound.LoadFromFile(TempFile("learner.wav")));
  ASSERT_TRUE(view.ModelSound.LoadFromFile(TempFile("learner.wav")));
  view.ValuationVowelProc = MarkNine;
  view.MarkCommonProc = CommonOfMarked;
  view.Shift = 0;
  view.Zoom = 1;
  view.Segments.Resize(3);
  const char* names[] = {"k", " ", "t"};
  for (int i = 0; i < 3; ++i) {
    view.Segments.SetName(i, names[i]);
    view.Segments[i].StartMs = 100.0 * i;
    view.Segments[i].EndMs = 100.0 * (i + 1);
    view.Segments[i].Mark = 5;
  }
  PhonVar.SoundType = 2;
  PhonVar.CurrentSound = "kt";
  vowel_calls = 0;
  view.ValuationPending = true;
  view.Valuation();
  EXPECT_EQ(vowel_calls, 2) << "the pause is not handed to the library";
  EXPECT_EQ(view.Segments[1].Mark, -2);
  EXPECT_EQ(view.Segments[1].EntriesUsed, 0);
  EXPECT_EQ(view.Stat->List.GetValue(u"kt"), u"2") << "the common mark of the two sounds";

  // A sound that is one pause is stored nowhere.
  view.Segments.Resize(1);
  view.Segments.SetName(0, " ");
  PhonVar.SoundType = 0;
  PhonVar.CurrentSound = "pause";
  view.ValuationPending = true;
  view.Valuation();
  EXPECT_EQ(view.Segments[0].Mark, -2);
  EXPECT_EQ(view.Stat->List.IndexOfName(u"pause"), -1);
  view.FillMarkCommon();
  EXPECT_NE(blank_->calls.back().find(u"[\" \"]"), std::u16string::npos) << "shown blank";
}

TEST_F(PhonViewRecord, CyrillicSoundNamesKeepTheirOwnStatisticsInEitherCourseEncoding) {
  struct Case {
    bool utf8;
    std::string kot, dom;
  };
  const Case cases[] = {
      {false, "\xEA\xEE\xF2", "\xE4\xEE\xEC"},
      {true, "\xD0\xBA\xD0\xBE\xD1\x82", "\xD0\xB4\xD0\xBE\xD0\xBC"},
  };
  TPhonView& view = View();
  WriteMonoWav(TempFile("learner.wav"), std::vector<std::int16_t>(3000, 100), 1000);
  ASSERT_TRUE(view.UserSound.LoadFromFile(TempFile("learner.wav")));
  ASSERT_TRUE(view.ModelSound.LoadFromFile(TempFile("learner.wav")));
  view.ValuationVowelProc = MarkNine;
  PhonVar.SoundType = 0;
  for (const Case& c : cases) {
    PhonVar.BaseFileUtf8 = c.utf8;
    view.Stat->List.Clear();
    for (const std::string& name : {c.kot, c.dom}) {
      view.Segments.Resize(1);
      view.Segments.SetName(0, "Default");
      PhonVar.CurrentSound = name;
      view.ValuationPending = true;
      view.Valuation();
    }
    EXPECT_EQ(view.Stat->List.Count(), 2) << "utf8 " << c.utf8;
    EXPECT_EQ(view.Stat->List.GetValue(u"кот"), u"9") << "utf8 " << c.utf8;
    EXPECT_EQ(view.Stat->List.GetValue(u"дом"), u"9") << "utf8 " << c.utf8;
  }
}

TEST_F(PhonViewRecord, TheStatisticsPageText) {
  PhonVar.UserName = "Ann";
  TPhonView& view = View();
  view.Stat->Count = 2;
  view.ShowStatPhon();
  EXPECT_EQ(blank_->calls.back(), u"ShowStatPhon() \"Ann\",2,0, 0");
  view.Stat->SetValue(u"дом", 8);
  view.ShowStatPhon();
  EXPECT_EQ(blank_->calls.back(), u"ShowStatPhon() \"Ann\",2,[\"&#1076;&#1086;&#1084;\"],[\"8\"]");
  PhonVar.UserName.clear();
}

}  // namespace
}  // namespace phonview_test
