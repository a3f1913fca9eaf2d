/*
 * Tests the start-up routine on a scratch course. It checks the browser image setting that a run
 * turns on and restores, and the boxes shown for each kind of failure. It also checks
 * StartedProgramPath, which turns argv[0] and a search path into the program's path. Failures that
 * escape the body add their message after "\r". A bad option value is reported, but the start goes
 * on. A missing options file ends the start and names the file it looked for.
 */
#include "app/startup/startup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "app/options/options.h"
#include "course_fixture.h"
#include "platform/files/sysinfo.h"

namespace {

constexpr char kBrowserKey[] = "Software\\Microsoft\\Internet Explorer\\Main";

class StartUp : public CourseFixture {
 protected:
  void SetUp() override {
    CourseFixture::SetUp();
    // Prepare readies the shared PhonVar for this fixture's course before the registry value is
    // seeded.
    Prepare(PhonVar);
    registry_->WriteString(kBrowserKey, "Display Inline Images", "no");
  }
  void TearDown() override {
    PhonVar.SetRegistry(nullptr);
    CourseFixture::TearDown();
  }
  std::string Images() const { return registry_->ReadString(kBrowserKey, "Display Inline Images").value_or("?"); }
};

}  // namespace

TEST_F(StartUp, TheWindowsRunWithPicturesOnAndTheSettingIsRestoredAfter) {
  WriteOptions(R"(<dir name="Layout"><var name="TopTitle" value="Demo"/></dir>)");
  std::string seen;
  EXPECT_EQ(RunProgram([&] { seen = Images() + " " + PhonVar.TopTitle; }), 0);
  EXPECT_EQ(seen, "yes Demo");
  EXPECT_EQ(Images(), "no");
  EXPECT_TRUE(dialogs_->shown.empty());
}

TEST_F(StartUp, AnEscapedErrorShowsUnknownErrorAndStillRestores) {
  WriteOptions("");
  EXPECT_EQ(RunProgram([] { throw std::runtime_error("login file unreadable"); }), 1);
  ASSERT_EQ(dialogs_->shown.size(), 1u);
  // The escaped exception's message follows the generic text after a "\r" separator.
  EXPECT_EQ(dialogs_->shown[0].text, "Unknown error\rlogin file unreadable");
  EXPECT_EQ(dialogs_->shown[0].caption, "Error");
  EXPECT_EQ(dialogs_->shown[0].buttons, platform::MessageButtons::Ok);
  EXPECT_EQ(Images(), "no");
}

TEST_F(StartUp, ABadFontKeyIsReportedAndStartUpGoesOn) {
  WriteOptions(R"(<dir name="Phonemes"><var name="CharSet" value="cyrillic"/></dir>)");
  bool ran = false;
  // Status 0 and the body ran: the bad CharSet value costs only one box naming the option path and
  // the rejected value.
  EXPECT_EQ(RunProgram([&] { ran = true; }), 0);
  EXPECT_TRUE(ran);
  ASSERT_EQ(dialogs_->shown.size(), 1u);
  EXPECT_EQ(dialogs_->shown[0].text.rfind("Error processing /Phonemes/CharSet: \"cyrillic\"", 0), 0u);
}

TEST_F(StartUp, AMissingOptionsFileEndsWithoutUnknownError) {
  bool ran = false;
  EXPECT_EQ(RunProgram([&] { ran = true; }), 1);
  EXPECT_FALSE(ran);
  const auto texts = Texts();
  ASSERT_EQ(texts.size(), 2u);
  // The file looked for is rusqor.xml in the program's folder, here base_ + "/prog".
  EXPECT_EQ(texts[0], "Not found main ini file!\r" + base_ + "/prog/rusqor.xml");
  EXPECT_EQ(texts[1].rfind("\xCE\xF8\xE8\xE1\xEA\xE0 ", 0), 0u);
  EXPECT_EQ(Images(), "no");
}

TEST_F(StartUp, ATempFolderThatCannotBeMadeIsShownWithItsReason) {
  WriteOptions("");
  ::setenv("TMPDIR", (base_ + "/missing/tmp").c_str(), 1);
  // The temporary folder is placed below a folder that does not exist, and the box begins with a
  // fixed text followed by the reason.
  EXPECT_EQ(RunProgram([] {}), 1);
  ASSERT_EQ(dialogs_->shown.size(), 1u);
  EXPECT_EQ(dialogs_->shown[0].text.rfind("Cannot use the temporary folder", 0), 0u) << dialogs_->shown[0].text;
}

// A course folder holds the program or a symbolic link to it; the options are looked up beside
// the path the program was started by.
TEST_F(StartUp, TheProgramIsThePathItWasStartedByEvenThroughALink) {
  namespace fs = std::filesystem;
  fs::create_directories(base_ + "/bin");
  fs::create_directories(base_ + "/course");
  std::ofstream(base_ + "/bin/rusqor") << "#!/bin/sh\n";
  fs::permissions(base_ + "/bin/rusqor", fs::perms::owner_all);
  fs::create_symlink("../bin/rusqor", base_ + "/course/rusqor");
  fs::current_path(base_ + "/course");
  // linked is the path of the link itself, not of ../bin/rusqor that it points to, in the form
  // StartedProgramPath returns.
  const std::string linked = Program(base_ + "/course/rusqor");
  struct Case {
    const char* argv0;
    std::string search_path;
    std::string expected;
  };
  // Traced cases: an empty argv0 gives ProgramFilePath(). "./rusqor" and "../course/./rusqor"
  // resolve against the current folder, course, and normalise to the link. A bare name walks the
  // search path in order, skipping /nowhere. An empty entry finds the link in course before bin is
  // reached, while without one bin/rusqor is found. A name found nowhere, or an absolute path that
  // does not exist, falls back to ProgramFilePath().
  const Case cases[] = {
      {"", "", platform::ProgramFilePath()},
      {"./rusqor", "", linked},
      {"../course/./rusqor", "", linked},
      {"rusqor", "/nowhere::" + base_ + "/bin", linked},  // an empty entry is the current folder
      {"rusqor", "/nowhere:" + base_ + "/bin", Program(base_ + "/bin/rusqor")},
      {"rusqor", "/nowhere", platform::ProgramFilePath()},
      {"/no/such/program", "", platform::ProgramFilePath()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StartedProgramPath(c.argv0, c.search_path), c.expected) << c.argv0 << " with " << c.search_path;
  }
  // An absolute path to the link is returned as the link, and its target is not followed.
  EXPECT_EQ(StartedProgramPath(base_ + "/course/rusqor", ""), linked);

  // Started through the link from another folder, the program reads the course's options.
  std::ofstream(base_ + "/course/rusqor.xml")
      << R"(<options><dir name="Layout"><var name="TopTitle" value="Linked"/></dir></options>)";
  // Leaving the course folder shows that the options are found beside the program path, not in the
  // current folder.
  fs::current_path(base_);
  PhonVar.ProgramFileName = StartedProgramPath(base_ + "/course/rusqor", "");
  std::string title;
  EXPECT_EQ(RunProgram([&] { title = PhonVar.TopTitle; }), 0);
  EXPECT_EQ(title, "Linked");
  // ProgramDir is the link's folder in program form, ending in a backslash.
  EXPECT_EQ(PhonVar.ProgramDir, Program(base_ + "/course") + "\\");
}
