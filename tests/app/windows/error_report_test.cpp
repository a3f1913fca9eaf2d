// The exception reporter: the ten report lines and their columns, the screenshot, the box, and
// what it does when its own files cannot be written.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/options/options.h"
#include "app/windows/error_report.h"
#include "course_fixture.h"
#include "platform/files/pathmap.h"
#include "platform/files/stoprequest.h"
#include "platform/gui/gui.h"
#include "platform/headless/headlessgui.h"
#include "platform/pictures/jpegfile.h"

namespace {

// Loads the options into PhonVar before making the catcher, so that TempPath can name the report
// folders, and then enables the catcher.
class Catcher : public CourseFixture {
 protected:
  void SetUp() override {
    CourseFixture::SetUp();
    gui_ = std::make_shared<platform::HeadlessGui>();
    platform::SetGui(gui_);
    WriteOptions("");
    Load(PhonVar);
    catcher_ = std::make_unique<TgsCatcher>();
    catcher_->SetEnabled(true);
  }
  void TearDown() override {
    // The catcher goes before the GUI is uninstalled.
    catcher_.reset();
    platform::SetGui(nullptr);
    CourseFixture::TearDown();
  }

  void Raise(const std::string& message) {
    // The throw happens inside a handler dispatched through the GUI, which is the path by which a
    // handler's error reaches the catcher.
    gui_->Dispatch([&] { throw Exception(message); });
  }
  static std::string Read(const std::string& program_path) {
    std::ifstream file(platform::ToNativePath(program_path), std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }
  static bool Exists(const std::string& program_path) { return platform::FileExists(program_path); }
  // Where the reports go, as the system writes it: the learner's temp folder below the test's
  // $TMPDIR, with the program's name.
  std::string NativeReportBase() const {
    // Backslashes become slashes, and the folder must lie below base_ + "/tmp/".
    const std::string folder = platform::ExtractFilePath(PhonVar.TempPath("x", false));
    std::string native;
    for (const char c : folder) native += c == '\\' ? '/' : c;
    EXPECT_EQ(native.rfind(base_ + "/tmp/", 0), 0u) << native;
    return native + "rusqor_debug";
  }
  // A one-colour screen of the headless size.
  void Screen(std::uint8_t grey) {
    gui_->capture = [this, grey] {
      platform::RgbImage image{gui_->screen.width, gui_->screen.height, {}};
      // Three bytes per pixel, each set to grey, so every channel of every pixel has the same
      // value.
      image.pixels.assign(static_cast<std::size_t>(image.width) * image.height * 3, grey);
      return image;
    };
  }

  std::shared_ptr<platform::HeadlessGui> gui_;
  std::unique_ptr<TgsCatcher> catcher_;
};

}  // namespace

TEST_F(Catcher, TheReportHasTenLinesWithEveryValueInColumnNineteen) {
  std::tm local{};
  local.tm_year = 2026 - 1900;
  local.tm_mon = 2;
  local.tm_mday = 5;
  local.tm_hour = 7;
  local.tm_min = 8;
  local.tm_sec = 9;
  local.tm_isdst = -1;
  // tm_isdst = -1 lets mktime decide on daylight time. tm_mon counts from zero, so 2 prints as
  // month 03 in the Time line.
  gui_->TestClock().SetNow(std::chrono::system_clock::from_time_t(std::mktime(&local)));
  auto form = gui_->CreateForm("FormLogIn");
  form->SetBounds({12, 34, 100, 100});
  form->Show();
  gui_->cursor = platform::Point{640, 7};

  const std::vector<std::string> lines = catcher_->ReportLines(Exception("Range check error"));
  ASSERT_EQ(lines.size(), 10u);
  // The head and end lines are padded with dashes to 57 characters: 21 + 36 and 18 + 39.
  EXPECT_EQ(lines[0], "--- Exception report " + std::string(36, '-'));
  EXPECT_EQ(lines[9], "--- End of report " + std::string(39, '-'));
  EXPECT_EQ(lines[0].size(), 57u);
  EXPECT_EQ(lines[9].size(), 57u);
  for (std::size_t i = 1; i <= 8; ++i) {
    // Every label is padded to 18 characters, "MailTo:" being 7 plus 11 spaces, so '[' sits at
    // index 18.
    EXPECT_EQ(lines[i].find('['), 18u) << lines[i];
    EXPECT_EQ(lines[i].back(), ']') << lines[i];
  }
  std::string computer, user;
  // The computer and user names come from the system, so the test compares against them, not fixed
  // text.
  TgsCatcher::GetComputerName(computer);
  TgsCatcher::GetUserName(user);
  EXPECT_FALSE(computer.empty());
  EXPECT_FALSE(user.empty());
  EXPECT_EQ(lines[1], "MailTo:           [support@example.com]");
  EXPECT_EQ(lines[2], "Computer name is: [" + computer + "]");
  EXPECT_EQ(lines[3], "User name is:     [" + user + "]");
  EXPECT_EQ(lines[4], "Time:             [05.03.2026 07:08:09]");
  EXPECT_EQ(lines[5], "Active form:      [FormLogIn]");
  EXPECT_EQ(lines[6], "Active form pos:  [Left:12 Top:34]");
  EXPECT_EQ(lines[7], "Mouse:            [X:640 Y:7]");
  EXPECT_EQ(lines[8], "Exception:        [Range check error]");

  // Without an active form or a known pointer the values are n/a.
  form->Hide();
  // A hidden form and an unknown cursor position give n/a in place of every value.
  gui_->cursor.reset();
  const std::vector<std::string> bare = catcher_->ReportLines(Exception("x"));
  EXPECT_EQ(bare[5], "Active form:      [n/a]");
  EXPECT_EQ(bare[6], "Active form pos:  [Left:n/a Top:n/a]");
  EXPECT_EQ(bare[7], "Mouse:            [X:n/a Y:n/a]");
}

TEST_F(Catcher, AnErrorInAHandlerWritesTheReportAndTheScreenshotAndShowsBoth) {
  Screen(200);
  Raise("List index out of bounds (5)");
  // Without a login, the reports go to the shared temp folder under the name rusqor_debug.
  const std::string base = catcher_->ReportBaseName();
  EXPECT_EQ(platform::ExtractFileName(base), "rusqor_debug");
  EXPECT_EQ(platform::ExtractFilePath(base), platform::ExtractFilePath(PhonVar.TempPath("x", false)));

  ASSERT_EQ(dialogs_->shown.size(), 1u);
  // The box names the two files as the system writes them, so that they can be opened from it.
  const std::string shown = NativeReportBase();
  // The box joins the message, "Error log:" and the two native file paths with "\r".
  EXPECT_EQ(dialogs_->shown[0].text, "List index out of bounds (5)\rError log:\r" + shown + ".txt\r" + shown + ".jpg");
  EXPECT_TRUE(std::filesystem::is_regular_file(shown + ".txt"));
  EXPECT_EQ(dialogs_->shown[0].caption, "Application error");
  EXPECT_EQ(dialogs_->shown[0].icon, platform::MessageIcon::Error);
  EXPECT_EQ(dialogs_->shown[0].buttons, platform::MessageButtons::Ok);

  std::string expected;
  for (const std::string& line : catcher_->ReportLines(Exception("List index out of bounds (5)"))) {
    // The report file is the ReportLines output, each line ending in "\r\n".
    expected += line + "\r\n";
  }
  EXPECT_EQ(Read(base + ".txt"), expected);
  const platform::RgbImage shot = platform::ReadJpegFile(base + ".jpg");
  EXPECT_EQ(shot.width, 1024);
  EXPECT_EQ(shot.height, 768);
  EXPECT_NEAR(shot.pixels[0], 200, 1) << "quality 100 keeps a flat colour";
}

// Each report reuses the same two file names, so the second error overwrites the first, while each
// error still gets its own box.
TEST_F(Catcher, TwoErrorsLeaveOnlyTheSecondReportAndScreenshot) {
  Screen(20);
  Raise("first");
  Screen(230);
  Raise("second");
  const std::string base = catcher_->ReportBaseName();
  const std::string report = Read(base + ".txt");
  EXPECT_EQ(report.find("first"), std::string::npos);
  EXPECT_NE(report.find("Exception:        [second]"), std::string::npos);
  EXPECT_NEAR(platform::ReadJpegFile(base + ".jpg").pixels[0], 230, 1);
  EXPECT_EQ(dialogs_->shown.size(), 2u);
}

TEST_F(Catcher, ReportsOfALoggedInLearnerGoToTheLearnersFolder) {
  PhonVar.UseLogIn = true;
  PhonVar.UserName = "Ivan";
  // With a logged-in learner, TempPath(…, false) points into the learner's folder, which the test
  // creates beforehand.
  const std::string folder = platform::ExtractFilePath(PhonVar.TempPath("x", false));
  std::filesystem::create_directories(platform::ToNativePath(folder));
  Raise("boom");
  EXPECT_TRUE(Exists(folder + "rusqor_debug.txt"));
  EXPECT_TRUE(Exists(folder + "rusqor_debug.jpg"));
}

// A course may name a temp folder inside itself: links it put there in the reports' places, or in
// the learner's, lead nowhere the report is written.
TEST_F(Catcher, AReportIsNotWrittenThroughALinkOutOfTheTempFolder) {
  Screen(200);
  const std::string outside = base_ + "/home";
  std::filesystem::create_directories(outside);
  std::ofstream(outside + "/.profile") << "export A=1\n";
  const std::string base = NativeReportBase();
  // Links sit at both report names; the .jpg link points at a file that does not exist yet.
  std::filesystem::create_symlink(outside + "/.profile", base + ".txt");
  std::filesystem::create_symlink(outside + "/picture.jpg", base + ".jpg");  // nothing there yet
  Raise("boom");
  // The link targets are neither written nor created, and because nothing was written the box
  // shows only the message.
  EXPECT_EQ(Read(Program(outside + "/.profile")), "export A=1\n");
  EXPECT_FALSE(std::filesystem::exists(outside + "/picture.jpg"));
  ASSERT_EQ(dialogs_->shown.size(), 1u);
  EXPECT_EQ(dialogs_->shown[0].text, "boom");

  // The learner's folder a link to elsewhere.
  PhonVar.UseLogIn = true;
  PhonVar.UserName = "Ivan";
  // The learner's own folder is a link to outside, and nothing may appear there.
  std::filesystem::create_directory_symlink(outside, platform::ToNativePath(PhonVar.TempPath("Ivan", true)));
  Raise("again");
  EXPECT_FALSE(std::filesystem::exists(outside + "/rusqor_debug.txt"));
  EXPECT_FALSE(std::filesystem::exists(outside + "/rusqor_debug.jpg"));
}

TEST_F(Catcher, AScreenThatCannotBeReadLeavesTheReportAndNoOlderPicture) {
  Raise("first");
  const std::string base = catcher_->ReportBaseName();
  ASSERT_TRUE(Exists(base + ".jpg"));
  // The capture throws on the second error: the box lists only the .txt, and the older .jpg is
  // removed rather than left beside the new report.
  gui_->capture = []() -> platform::RgbImage { throw Exception("The screen cannot be read"); };
  dialogs_->shown.clear();
  Raise("second");
  ASSERT_EQ(dialogs_->shown.size(), 1u);
  EXPECT_EQ(dialogs_->shown[0].text, "second\rError log:\r" + NativeReportBase() + ".txt");
  EXPECT_FALSE(Exists(base + ".jpg"));
  EXPECT_NE(Read(base + ".txt").find("[second]"), std::string::npos);
}

// A signal ends a wait for the lock of a statistics file that a stopped copy holds, and the answer's
// handler fails with it: the program is on its way out, and the last real report stays.
TEST_F(Catcher, AnErrorOnceTheProgramIsAskedToEndLeavesTheLastReportAndShowsNoBox) {
  Screen(40);
  Raise("List index out of bounds (5)");
  const std::string base = catcher_->ReportBaseName();
  const std::string report = Read(base + ".txt");
  const std::string picture = Read(base + ".jpg");
  ASSERT_FALSE(report.empty());
  ASSERT_FALSE(picture.empty());
  dialogs_->shown.clear();
  Screen(220);
  enum Fault { kBoxShown = 1, kReportReplaced = 2, kPictureReplaced = 4 };
  // A request to end stays for the rest of its process: it and the error come in a child.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    platform::NoteStopRequest();
    Raise("Unable to write to stat.ini: Operation canceled");
    int faults = 0;
    if (!dialogs_->shown.empty()) faults |= kBoxShown;
    if (Read(base + ".txt") != report) faults |= kReportReplaced;
    if (Read(base + ".jpg") != picture) faults |= kPictureReplaced;
    // std::_Exit keeps the forked child from running the test process's exit handlers and
    // destructors.
    std::_Exit(faults);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: a box was shown, 2: the report was replaced, 4: the screenshot was";
}

TEST_F(Catcher, AnUnwritableFolderShowsTheErrorAloneOnce) {
  // Two missing folder levels make both files unwritable, and the result is one box with the
  // message alone.
  PhonVar.TempDir = PhonVar.TempDir + "missing\\deeper\\";
  Raise("Access violation");
  ASSERT_EQ(dialogs_->shown.size(), 1u);
  EXPECT_EQ(dialogs_->shown[0].text, "Access violation");
  EXPECT_EQ(dialogs_->shown[0].caption, "Application error");
}

TEST_F(Catcher, DisabledOrGoneItLeavesErrorsToThePlainBox) {
  // While disabled, errors get the plain "Error" box, and after the catcher is destroyed they
  // still do, even though it was re-enabled first.
  catcher_->SetEnabled(false);
  EXPECT_FALSE(catcher_->Enabled());
  Raise("one");
  catcher_->SetEnabled(true);
  catcher_.reset();
  Raise("two");
  ASSERT_EQ(dialogs_->shown.size(), 2u);
  EXPECT_EQ(dialogs_->shown[0].caption, "Error");
  EXPECT_EQ(dialogs_->shown[1].caption, "Error");
  EXPECT_EQ(dialogs_->shown[1].text, "two");
}
