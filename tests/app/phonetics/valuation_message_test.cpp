// The valuation library's report of its last call (no speech, a failure) in the console: looked
// up when the library has it, told after the alignment and after a valuation, once each.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/phonetics/phonetics_view.h"
#include "phonetics_view_fixture.h"

namespace phonview_test {
namespace {

namespace fs = std::filesystem;

// A library's state: what its calls leave to report.
std::string library_message;
std::string prepare_says, vowel_says;
const char* Message() { return library_message.c_str(); }
const char* NoMessage() { return nullptr; }
void PrepareSaying(const TWaveData*, const TWaveData*, std::uint32_t, double* shift) {
  *shift = 0.0;
  library_message = prepare_says;
}
void VowelSaying(const TWaveData*, const TWaveData*, TPhonSegment* segment) {
  segment->Mark = -1;
  if (!vowel_says.empty()) library_message = vowel_says;
}

class ValuationMessage : public PhonViewFixture {
 protected:
  void SetUp() override {
    PhonViewFixture::SetUp();
    library_message.clear();
    prepare_says.clear();
    vowel_says.clear();
  }
  std::vector<std::string> RedLines() const {
    std::vector<std::string> lines;
    for (const auto& line : console_->RichEdit1().Lines()) {
      if (line.color != kConsoleRed) continue;
      // Each line starts with the tick count and "> ".
      const auto text = line.text.find("> ");
      lines.push_back(text == std::string::npos ? line.text : line.text.substr(text + 2));
    }
    return lines;
  }
  // One "Default" segment of a sound of type 0, its valuation pending.
  TPhonView& ReadyView() {
    TPhonView& view = View();
    view.Segments.Resize(1);
    view.Segments.SetName(0, "Default");
    view.ValuationVowelProc = VowelSaying;
    PhonVar.SoundType = 0;
    PhonVar.CurrentSound = "a";
    return view;
  }
};

TEST_F(ValuationMessage, WhatTheLibraryReportsAfterAValuationIsARedLine) {
  struct Case {
    const char* label;
    TValuationMessage proc;
    std::string says;
    std::vector<std::string> red;
  };
  const Case cases[] = {
      {"a library without the call", nullptr, "no speech", {}},
      {"nothing to report", Message, "", {}},
      {"a null report", NoMessage, "", {}},
      {"no speech", Message, "no speech in the recording (silence)", {"no speech in the recording (silence)"}},
      // The console holds Windows-1251 text.
      {"a report in UTF-8", Message, "error: \xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB", {"error: \xF4\xE0\xE9\xEB"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    console_->Button1Click();
    TPhonView& view = ReadyView();
    view.ToldValuationMessage.clear();
    view.ValuationMessageProc = c.proc;
    library_message = c.says;
    view.ValuationPending = true;
    view.Valuation();
    EXPECT_EQ(RedLines(), c.red);
  }
}

// After a recording the alignment's report is told at once, and a report is told once however
// often the recording is valuated; what a valuation adds is told after it, and the next
// recording's report is news again.
TEST_F(ValuationMessage, EachReportOfARecordingIsToldOnce) {
  const std::string no_speech = "no speech in the recording (silence)";
  const std::string other = "a segment was valuated against another recording than the one aligned";
  struct Case {
    const char* label;
    std::uint8_t type;
    bool pending;
    std::string vowel;
    std::vector<std::string> red;
  };
  const Case cases[] = {
      {"valuated at once", 0, true, "", {no_speech}},
      {"nothing pending", 0, false, "", {no_speech}},
      {"a type never valuated after a recording", 1, true, "", {no_speech}},
      {"the valuation reports more", 0, true, other, {no_speech, other}},
  };
  TPhonView& view = ReadyView();
  PhonVar.UseMark = true;
  view.PrepareDataProc = PrepareSaying;
  view.ValuationMessageProc = Message;
  prepare_says = no_speech;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    console_->Button1Click();
    PhonVar.SoundType = c.type;
    vowel_says = c.vowel;
    WriteMonoWav(TempFile("orv_rec.wav"), Tone(1040, 1000), 1000);
    view.ValuationPending = c.pending;
    ASSERT_TRUE(view.PrepareUserSound());
    EXPECT_EQ(RedLines(), c.red);
    // Valuated again (the learner moved the window): nothing new to tell.
    view.ValuationPending = true;
    view.Valuation();
    EXPECT_EQ(RedLines(), c.red);
  }
}

TEST_F(ValuationMessage, LookedUpInTheLibraryWhenItHasTheCall) {
  PhonVar.UseMark = true;
  fs::copy_file(std::string(RUSQOR_BINARY_DIR) + "/app/Valuation/valuation.so", base_ + "/prog/Valuation/valuation.so");
  {
    TPhonView view;
    EXPECT_TRUE(Texts().empty());
    EXPECT_NE(view.ValuationMessageProc, nullptr);
  }
  // A library with the six calls alone is used all the same.
  const std::string stub =
      std::string(RUSQOR_BINARY_DIR) + "/tests/valuation_stubs/valuation_without_ValuationMessage.so";
  if (!fs::exists(stub)) GTEST_SKIP() << "no library with the six calls alone was built";
  const std::string folder = base_ + "/six";
  fs::create_directories(folder + "/Valuation");
  fs::copy_file(stub, folder + "/Valuation/valuation.so");
  PhonVar.ProgramDir = Program(folder + "/");
  TPhonView view;
  EXPECT_TRUE(Texts().empty());
  EXPECT_TRUE(view.ValuationVowelProc && view.LoadFiltersProc && view.PrepareDataProc && view.FillDebugFormProc &&
              view.MarkCommonProc && view.ShowFormProc);
  EXPECT_EQ(view.ValuationMessageProc, nullptr);
}

}  // namespace
}  // namespace phonview_test
