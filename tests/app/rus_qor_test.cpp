/*
 * Tests the program's guarded start on a scratch course. Each test writes the options file, or
 * leaves it out, and then runs RunProgram with a body lambda. It then checks the returned status
 * and the dialogs shown. It also checks that the browser's "Display Inline Images" registry value
 * reads back as "no" once the run is over.
 */
#include "app/rus_qor.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "app/phonvar.h"
#include "course_fixture.h"

namespace {

constexpr char kBrowserKey[] = "Software\\Microsoft\\Internet Explorer\\Main";

class StartUp : public CourseFixture {
 protected:
  void SetUp() override {
    CourseFixture::SetUp();
    // PhonVar is shared by every test, so its termination flag is cleared here and no test starts
    // with a request left over from another.
    Prepare(PhonVar);
    PhonVar.TerminateRequested = false;
    // Seeding "no" lets a test see the run switch the value to "yes" and then put "no" back.
    registry_->WriteString(kBrowserKey, "Display Inline Images", "no");
  }
  void TearDown() override {
    // PhonVar drops its registry pointer so that it refers to nothing of this fixture once the
    // fixture is torn down.
    PhonVar.SetRegistry(nullptr);
    CourseFixture::TearDown();
  }
  // "?" stands for an absent value, so a deleted setting cannot pass for "yes" or "no".
  std::string Images() const { return registry_->ReadString(kBrowserKey, "Display Inline Images").value_or("?"); }
};

}  // namespace

TEST_F(StartUp, TheWindowsRunWithPicturesOnAndTheSettingIsRestoredAfter) {
  WriteOptions(R"(<dir name="Layout"><var name="TopTitle" value="Demo"/></dir>)");
  std::string seen;
  // The body runs inside the guarded start, so seen records the setting and the title while the
  // run is in progress.
  EXPECT_EQ(RunProgram([&] { seen = Images() + " " + PhonVar.TopTitle; }), 0);
  EXPECT_EQ(seen, "yes Demo");
  EXPECT_EQ(Images(), "no");
  EXPECT_TRUE(dialogs_->shown.empty());
}

TEST_F(StartUp, AnEscapedErrorShowsUnknownErrorAndStillRestores) {
  WriteOptions("");
  // Status 1, and the exception's own message does not appear in the single box.
  EXPECT_EQ(RunProgram([] { throw std::runtime_error("login file unreadable"); }), 1);
  ASSERT_EQ(dialogs_->shown.size(), 1u);
  EXPECT_EQ(dialogs_->shown[0].text, "Unknown error");
  EXPECT_EQ(dialogs_->shown[0].caption, "Error");
  EXPECT_EQ(dialogs_->shown[0].buttons, platform::MessageButtons::Ok);
  EXPECT_EQ(Images(), "no");
}

TEST_F(StartUp, ABadFontKeyEndsStartUpThroughTheGuard) {
  // The CharSet value "cyrillic" is rejected before the body can run, and the failure surfaces as
  // the generic box.
  WriteOptions(R"(<dir name="Phonemes"><var name="CharSet" value="cyrillic"/></dir>)");
  bool ran = false;
  EXPECT_EQ(RunProgram([&] { ran = true; }), 1);
  EXPECT_FALSE(ran);
  ASSERT_EQ(dialogs_->shown.size(), 1u);
  EXPECT_EQ(dialogs_->shown[0].text, "Unknown error");
}

TEST_F(StartUp, AMissingOptionsFileEndsWithoutUnknownError) {
  bool ran = false;
  // No WriteOptions call here, so there is no options file and the start ends before the body.
  EXPECT_EQ(RunProgram([&] { ran = true; }), 1);
  EXPECT_FALSE(ran);
  const auto texts = Texts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], "Not found main ini file!");
  EXPECT_EQ(texts[1].rfind("\xCE\xF8\xE8\xE1\xEA\xE0 ", 0), 0u);
  EXPECT_EQ(Images(), "no");
}

TEST_F(StartUp, ATempFolderThatCannotBeMadeIsShownWithItsReason) {
  WriteOptions("");
  ::setenv("TMPDIR", (base_ + "/missing/tmp").c_str(), 1);
  // TMPDIR names a folder below a parent that does not exist, so the run's temporary folder cannot
  // be made.
  EXPECT_EQ(RunProgram([] {}), 1);
  ASSERT_EQ(dialogs_->shown.size(), 1u);
  EXPECT_EQ(dialogs_->shown[0].text.rfind("Cannot use the temporary folder", 0), 0u) << dialogs_->shown[0].text;
}
