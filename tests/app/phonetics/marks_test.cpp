// The learner's side end to end on the headless backend: a model spoken by espeak-ng and coded
// to SF6, a timed recording that "records" the same word in another voice, the marks of the
// real valuation library in the popup's mark page, and the marks kept in the statistics file
// across a restart.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "app/phonetics/phonetics_view.h"
#include "app/windows/popup_window.h"
#include "demo/tools/espeak_words.h"
#include "phonetics_view_fixture.h"
#include "platform/headless/media/nullmedia.h"

namespace phonview_test {
namespace {

namespace fs = std::filesystem;

class RecordingBlank : public TFormBlank {
 public:
  void CallScript(std::u16string_view Template, std::u16string_view Arg) override {
    calls.push_back(platform::Utf16ToUtf8(std::u16string(Template) + u" " + std::u16string(Arg)));
  }
  std::vector<std::string> calls;
};

TEST_F(PhonViewFixture, ALearnersRecordingIsMarkedByTheLibraryAndKept) {
  fs::copy_file(std::string(RUSQOR_BINARY_DIR) + "/app/Valuation/valuation.so", base_ + "/prog/Valuation/valuation.so");
  fs::copy_file(std::string(RUSQOR_SOURCE_DIR) + "/demo/Filters.xml", base_ + "/prog/Filters.xml");
  PhonVar.UseMark = true;
  PhonVar.UseMarkWord = true;
  PhonVar.StatFile = "stat.ini";
  PhonVar.WorkDir = PhonVar.TempDir;
  PhonVar.CurrentEx = "Lesson1";
  PhonVar.CurLang = "'ru'";
  RecordingBlank blank;
  FormBlank = &blank;

  // The model: "кот" in the course's voice, coded to SF6, labelled by phoneme.
  Speaker speaker(true);
  const SpokenWord model = speaker.Speak("кот", "ru", 130);
  std::vector<std::int16_t> samples(model.Samples.begin(), model.Samples.end());
  WriteMonoWav(base_ + "/model.wav", samples, model.Rate);
  TCoderSettings settings = CoderSettings();
  settings.FrameSize = 512;
  settings.HighLimit = 8000;
  vwsf6dllmain::WavToSF6(settings, base_ + "/model.wav", WaveFile("kot.sf6"), {});
  std::string code = "s";
  for (const SpokenPhoneme& p : model.Phonemes)
    code += (code.size() > 1 ? "|" : "") + std::to_string(std::lround(p.EndMs)) + "\\" + p.Name;
  const auto length = static_cast<std::int32_t>(1000 * model.Samples.size() / static_cast<std::size_t>(model.Rate));
  SetSounds({{"кот", "[kot]", "cat", code, "kot.sf6", 0, length}});

  // The program's player over the null media device, which "records" the learner's file.
  auto media = std::make_shared<platform::NullMedia>();
  platform::SetMedia(media);
  auto made = std::make_unique<TPhonView>();
  TPhonView& view = *made;
  view.SetBrowser(browser_);

  // The learner: the word in another voice, a quarter second after the recording starts.
  auto record = [&](const char* word) {
    const SpokenWord learner = speaker.Speak(word, "ru+m3", 130);
    std::vector<std::int16_t> recorded(static_cast<std::size_t>(learner.Rate / 4), 0);
    recorded.insert(recorded.end(), learner.Samples.begin(), learner.Samples.end());
    recorded.resize(static_cast<std::size_t>(learner.Rate) * 13 / 10, 0);
    WriteMonoWav(base_ + "/learner.wav", recorded, learner.Rate);
    media->SetRecordSource(base_ + "/learner.wav");
    view.StartRecord();
    gui_->AdvanceTime(1300);
  };

  {
    ASSERT_NE(view.ValuationVowelProc, nullptr);
    ASSERT_TRUE(view.LoadSound("кот", 0));
    EXPECT_EQ(media->Log().back().rfind("play 1", 0), 0u);  // the model played
    ASSERT_EQ(view.Segments.Count(), static_cast<std::int32_t>(model.Phonemes.size()));
    ASSERT_EQ(view.Segments.Name(1), "o");

    // The same word with another vowel: that segment scores low.
    record("кит");
    ASSERT_FALSE(view.IsMCIActive());
    EXPECT_LE(view.Segments[1].Mark, 4);

    record("кот");
    EXPECT_FALSE(view.ValuationPending);
    EXPECT_GT(view.Shift, 150.0);
    EXPECT_LT(view.Shift, 350.0);
    EXPECT_GE(view.Segments[1].Mark, 7);
    for (std::int32_t i = 0; i < view.Segments.Count(); ++i) {
      EXPECT_GE(view.Segments[i].Mark, 0);
      EXPECT_LE(view.Segments[i].Mark, 10);
      EXPECT_LE(view.Segments[i].EntriesUsed, 20);
    }
    view.FillMarkCommon();
    ASSERT_EQ(blank.calls.size(), 1u);
    EXPECT_THAT(blank.calls[0],
                testing::ContainsRegex(R"(^FillMarkCommon\(\) 'ru',3,\["k","o","t"\],\[[0-9]+,[0-9]+,[0-9]+\],)"));
    EXPECT_GE(view.CommonMark, 0);
    // The mark picture was drawn with the marks.
    EXPECT_TRUE(fs::exists(TempFile(view.MarkPictureName)));
  }
  made.reset();
  platform::SetMedia(nullptr);

  // A new run reads the stored mark back.
  TPhStat stat;
  stat.Load();
  EXPECT_EQ(stat.List.Count(), 1);
  const std::u16string mark = stat.List.GetValue(u"кот");
  ASSERT_FALSE(mark.empty());
  EXPECT_GE(std::stoi(platform::Utf16ToUtf8(mark)), 0);
  EXPECT_EQ(stat.List.Count(), 1);  // the second recording's mark replaced the first
  FormBlank = nullptr;
}

}  // namespace
}  // namespace phonview_test
