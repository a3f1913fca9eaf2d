// The whole run: the windows made in their order, the login's Exit, the message loop, and the
// restore of the browser settings before the windows go.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/startup/startup.h"
#include "app/windows/console_window.h"
#include "app/windows/login_form.h"
#include "app/windows/popup_window.h"
#include "main_window_fixture.h"
#include "platform/files/pathmap.h"
#include "platform/files/registry.h"
#include "platform/files/runfolder.h"

namespace {

constexpr char kBrowserKey[] = "Software\\Microsoft\\Internet Explorer\\Main";

// Builds on MainWindowFixture and adds a log of form births and deaths. Each log entry carries the
// browser image setting as it was at that moment.
class Run : public MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    registry_->WriteString(kBrowserKey, "Display Inline Images", "no");
  }
  void TearDown() override {
    PhonVar.SetRegistry(nullptr);
    // UseLogIn is cleared along with the registry because some tests turn it on through the
    // options and PhonVar is shared.
    PhonVar.UseLogIn = false;
    MainWindowFixture::TearDown();
  }

  std::string Images() const { return registry_->ReadString(kBrowserKey, "Display Inline Images").value_or("?"); }
  // Each entry pairs an event with the image setting, so the log shows whether the restore came
  // before or after each form went.
  void Note(const std::string& what) { log_.push_back(what + " images=" + Images()); }

  // Forms that note their making and their end, with the browser setting seen at that moment.
  TProgramForms Forms() {
    // Each factory notes the form's making before building it, and the main factory throws instead
    // when main_fails_ is set.
    TProgramForms forms;
    forms.Console = [this] {
      Note("console");
      return std::make_unique<NotedConsole>(*this);
    };
    forms.LogIn = [this] {
      Note("login");
      return std::make_unique<NotedLogIn>(*this);
    };
    forms.Main = [this]() -> std::unique_ptr<TForm1> {
      Note("main");
      if (main_fails_) throw std::runtime_error("no window");
      auto form = std::make_unique<NotedMain>(*this);
      // The main factory runs FormCreate itself before handing the form to the run.
      form->FormCreate();
      return form;
    };
    forms.Blank = [this] {
      Note("blank");
      return std::make_unique<NotedBlank>(*this);
    };
    return forms;
  }

  class NotedConsole : public TFormConsole {
   public:
    explicit NotedConsole(Run& run) : run_(run) {}
    ~NotedConsole() override { run_.Note("~console"); }

   private:
    Run& run_;
  };
  class NotedLogIn : public TFormLogIn {
   public:
    explicit NotedLogIn(Run& run) : run_(run) {}
    ~NotedLogIn() override { run_.Note("~login"); }
    // Both are overridden so that nothing is read or shown: the file name is logged, and the
    // dialog answers with login_result_.
    void LoadUsers(const std::string& FileName) override { run_.log_.push_back("LoadUsers " + FileName); }
    int ShowModal() override {
      run_.log_.push_back("ShowModal");
      return run_.login_result_;
    }

   private:
    Run& run_;
  };
  class NotedMain : public TestForm1 {
   public:
    // TestForm1 logs its own calls into ignored_, which no test checks, so log_ holds only the
    // notes.
    explicit NotedMain(Run& run) : TestForm1(run.ignored_), run_(run) {}
    ~NotedMain() override { run_.Note("~main"); }

   private:
    Run& run_;
  };
  class NotedBlank : public TFormBlank {
   public:
    explicit NotedBlank(Run& run) : run_(run) {}
    ~NotedBlank() override { run_.Note("~blank"); }

   private:
    Run& run_;
  };

  // mrOk lets the run go past the login, and mrCancel stands for leaving it through Exit.
  int login_result_ = platform::mrOk;
  bool main_fails_ = false;
  CallLog ignored_;
};

}  // namespace

TEST_F(Run, WithoutLoginTheWindowsAreMadeTheLoopRunsAndTheSettingsAreRestoredBeforeTheWindowsGo) {
  WriteOptions(R"(<dir name="StartUp"><var name="UseLogIn" value="False"/></dir>)");
  gui_->loop_script = [&] {
    Note("loop");
    EXPECT_NE(FormConsole, nullptr);
    EXPECT_NE(FormLogIn, nullptr);
    ASSERT_NE(Form1, nullptr);
    EXPECT_NE(FormBlank, nullptr);
    EXPECT_EQ(gui_->MainForm(), &Form1->Window());
    EXPECT_TRUE(Form1->Window().Visible());
    EXPECT_FALSE(FormBlank->Window().Visible());
  };
  // The forms are made console, login, main, then blank, all with images on. The loop runs, then
  // the setting goes back to "no" before the forms go, in the reverse of their making.
  EXPECT_EQ(RunApplication(Forms()), 0);
  EXPECT_EQ(log_,
            (CallLog{"console images=yes", "login images=yes", "main images=yes", "blank images=yes", "loop images=yes",
                     "~blank images=no", "~main images=no", "~login images=no", "~console images=no"}));
  // Every form global is cleared once the run has finished.
  EXPECT_EQ(Form1, nullptr);
  EXPECT_EQ(FormBlank, nullptr);
  EXPECT_EQ(FormConsole, nullptr);
  EXPECT_EQ(FormLogIn, nullptr);
}

TEST_F(Run, TheLoginReadsTheUserFileOfTheCommonTempFolder) {
  WriteOptions(R"(<dir name="StartUp"><var name="UseLogIn" value="True"/></dir>)");
  gui_->loop_script = [&] { Note("loop"); };
  EXPECT_EQ(RunApplication(Forms()), 0);
  ASSERT_GE(log_.size(), 5u);
  // Index 2 because the console and login notes come first. The true argument selects the common
  // temp folder, not a learner's.
  EXPECT_EQ(log_[2], "LoadUsers " + PhonVar.TempPath("Users.dat", true));
  EXPECT_EQ(log_[3], "ShowModal");
  EXPECT_EQ(log_[4], "main images=yes");
}

TEST_F(Run, LeavingTheLoginThroughExitEndsWithoutAMainWindow) {
  WriteOptions(R"(<dir name="StartUp"><var name="UseLogIn" value="True"/></dir>)");
  login_result_ = platform::mrCancel;
  bool looped = false;
  gui_->loop_script = [&] { looped = true; };
  // Status 0 even though the login was left: the GUI is marked terminated and the loop never runs.
  EXPECT_EQ(RunApplication(Forms()), 0);
  EXPECT_FALSE(looped);
  EXPECT_TRUE(gui_->Terminated());
  // Six entries: console, login, LoadUsers, ShowModal, then the two deaths, still with images on
  // because the restore comes after them.
  ASSERT_EQ(log_.size(), 6u);
  EXPECT_EQ(log_[3], "ShowModal");
  // Both forms go at once, before anything else happens.
  EXPECT_EQ(log_[4], "~console images=yes");
  EXPECT_EQ(log_[5], "~login images=yes");
  EXPECT_EQ(Images(), "no");
  EXPECT_TRUE(dialogs_->shown.empty());
}

TEST_F(Run, AnErrorWhileTheWindowsAreMadeShowsUnknownErrorAndEnds) {
  WriteOptions("");
  main_fails_ = true;
  bool looped = false;
  gui_->loop_script = [&] { looped = true; };
  // The main factory throws, so the run returns 1 and the box carries the exception's message
  // after the generic text.
  EXPECT_EQ(RunApplication(Forms()), 1);
  EXPECT_FALSE(looped);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Unknown error\rno window"}));
  EXPECT_EQ(dialogs_->shown[0].caption, "Error");
  EXPECT_EQ(Images(), "no");
  // The console is the last form to go, and by then the setting is already back to "no".
  EXPECT_EQ(log_.back(), "~console images=no");
  EXPECT_EQ(FormConsole, nullptr);
}

TEST_F(Run, MissingCourseFilesEndTheLoopAsSoonAsItStarts) {
  // Without this course file the start fails its file check, the loop never runs and the status is
  // 1.
  std::filesystem::remove(Native("Common/main.js"));
  WriteOptions("");
  bool looped = false;
  gui_->loop_script = [&] { looped = true; };
  EXPECT_EQ(RunApplication(Forms()), 1);
  EXPECT_FALSE(looped);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Not found required fie \"" + Native("Common/main.js") + "\""}));
}

// Every start that ends on a course error ends with a failure status.
TEST_F(Run, AStartThatFailsOnTheCourseEndsWithAFailureStatus) {
  WriteOptions(
      R"(<dir name="StartUp"><var name="TopFile" value="missing.htm"/><var name="BaseFile" value="x.XML"/></dir>)");
  // The box names a .xml file under Top that is derived from the TopFile value.
  EXPECT_EQ(RunApplication(Forms()), 1);
  ASSERT_EQ(Texts().size(), 1u);
  EXPECT_NE(Texts()[0].find(Native("Top/missing.xml")), std::string::npos) << Texts()[0];
  // The first failure leaves the shared flag set and a box recorded, so both are cleared before
  // the second start on new options.
  PhonVar.TerminateRequested = false;
  dialogs_->shown.clear();
  WriteOptions(
      R"(<dir name="StartUp"><var name="StructFile" value="none.zel"/><var name="BaseFile" value="x.XML"/></dir>)");
  EXPECT_EQ(RunApplication(Forms()), 1);
  EXPECT_EQ(Texts()[0], "Not found structure file!\r" + Native("none.zel"));
}

TEST_F(Run, TheProgramsOwnWindowsShowTheCourseUntilTheMainWindowCloses) {
  WriteOptions(R"(<dir name="StartUp"><var name="StructFile" value="struct.zel"/></dir>)");
  std::string top;
  gui_->loop_script = [&] {
    ASSERT_NE(Form1, nullptr);
    top = platform::Utf16ToUtf8(Form1->WebBrowser3->LocationUrl());
    FormConsole->AddLine("Test: loop", kConsoleWhite);
  };
  // With no forms given the run builds its default windows, so the real main window's browser
  // opens the course's top page.
  EXPECT_EQ(RunApplication(), 0);
  EXPECT_EQ(top, FileUrl("Top/orv_top.htm"));
  EXPECT_EQ(Images(), "no");
  EXPECT_EQ(Form1, nullptr);
}

TEST_F(Run, ErrorsInTheMessageLoopGoToTheReporterAndTheProgramGoesOn) {
  WriteOptions("");
  bool went_on = false;
  gui_->loop_script = [&] {
    // An exception in a dispatched handler goes to the error reporter while the run is live, and
    // the loop goes on after it.
    gui_->Dispatch([] { throw Exception("Division by zero"); });
    went_on = true;
  };
  EXPECT_EQ(RunApplication(Forms()), 0);
  EXPECT_TRUE(went_on);
  ASSERT_FALSE(dialogs_->shown.empty());
  EXPECT_EQ(dialogs_->shown.back().caption, "Application error");
  EXPECT_EQ(dialogs_->shown.back().text.rfind("Division by zero\rError log:\r", 0), 0u) << dialogs_->shown.back().text;
  // The reporter is gone with the program.
  gui_->Dispatch([] { throw Exception("late"); });
  // Once the run has ended, the same kind of fault gets the plain "Error" box.
  EXPECT_EQ(dialogs_->shown.back().caption, "Error");
}

TEST_F(Run, LoggingInAsANewUserOnTheRealLoginForm) {
  WriteOptions(R"(<dir name="StartUp"><var name="UseLogIn" value="True"/></dir>)");
  // The modal script drives the real login form: it registers Ivan with a matching confirmation
  // and then logs in with that password.
  gui_->modal_scripts.push_back([](platform::Form&) {
    ASSERT_NE(FormLogIn, nullptr);
    FormLogIn->ButtonNewUser->Click();
    FormLogIn->EditNewUserName->SetText("Ivan");
    FormLogIn->EditNewPassWord->SetText("pw");
    FormLogIn->EditConfirmParol->SetText("pw");
    FormLogIn->ButtonRegister->Click();
    FormLogIn->EditPassWord->SetText("pw");
    FormLogIn->ButtonLogIn->Click();
  });
  std::string user;
  gui_->loop_script = [&] { user = PhonVar.UserName; };
  TProgramForms forms = DefaultForms();
  // Only the main window is swapped for the noted one, so that the login form is the real one.
  forms.Main = Forms().Main;
  EXPECT_EQ(RunApplication(forms), 0);
  EXPECT_EQ(user, "Ivan");
  EXPECT_TRUE(platform::FileExists(PhonVar.TempPath("Users.dat", true)));
  // UserName is cleared because PhonVar outlives the test.
  PhonVar.UserName.clear();
}

// Another copy of the program that runs until the object goes: it makes its working folder in
// `temp`, tells where, and holds it. When the test process ends early the copy sees the end of
// its pipe and ends too.
class RunningCopy {
 public:
  // Two pipes: the child sends its folder path back on one, and then blocks on the other until the
  // parent closes its end.
  explicit RunningCopy(const std::string& temp) {
    int to_parent[2];
    int to_child[2];
    // If a pipe cannot be made, pid_ and release_ stay -1, Folder() is empty and End() returns
    // false.
    if (::pipe(to_parent) != 0 || ::pipe(to_child) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(to_parent[0]);
      ::close(to_child[1]);
      // The child starts from failure and gets 0 only if the whole path was written and the read
      // returned, end of file included.
      int status = 1;
      {
        platform::RunFolder folder(temp);
        const std::string path = folder.Path() + "\n";
        char ignored = 0;
        if (::write(to_parent[1], path.data(), path.size()) == static_cast<ssize_t>(path.size()) &&
            ::read(to_child[0], &ignored, 1) >= 0) {
          status = 0;
        }
      }
      // The RunFolder's scope closes just before this line. std::_Exit then ends the child without
      // running atexit handlers or the destructors of the test process it was forked from.
      std::_Exit(status);
    }
    ::close(to_parent[1]);
    ::close(to_child[0]);
    // The parent keeps only the write end of to_child, and closing it later is what releases the
    // child.
    release_ = to_child[1];
    // Reads one byte at a time up to the newline. If the child dies first, its write end closes
    // and read returns 0, leaving folder_ partial or empty.
    for (char c = 0; ::read(to_parent[0], &c, 1) == 1 && c != '\n';) folder_ += c;
    ::close(to_parent[0]);
  }
  ~RunningCopy() { End(); }
  RunningCopy(const RunningCopy&) = delete;
  RunningCopy& operator=(const RunningCopy&) = delete;

  const std::string& Folder() const { return folder_; }
  pid_t Pid() const { return pid_; }
  // True when the copy ended normally.
  bool End() {
    // release_ is set to -1 after the first call, so the destructor does nothing after an explicit
    // End().
    if (release_ < 0) return false;
    ::close(release_);
    release_ = -1;
    int status = 0;
    // True only if waitpid reaps this child and the child exited normally with status 0.
    return ::waitpid(pid_, &status, 0) == pid_ && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
  std::string folder_;
};

// Copies of the program on one user share the temp folder. A start removes what copies that
// ended without tidying up left there (their working folders, their unfinished replacements of
// the user file, the statistics and the registry file) and nothing of a copy that still runs;
// each copy works in a folder of its own, which goes with it.
TEST_F(Run, AStartRemovesOnlyWhatEndedCopiesLeftAndTheRunRemovesItsOwnFolder) {
  namespace fs = std::filesystem;
  const std::string temp = base_ + "/t";
  fs::create_directories(temp);
  // TempDir is given in program form with a trailing slash, so that the run's shared temp folder
  // is temp.
  WriteOptions(R"(<dir name="StartUp"><dir name="Dirs"><var name="TempDir" value=")" + Program(temp + "/") +
               R"("/></dir></dir>)");
  RunningCopy running(temp);
  ASSERT_TRUE(fs::is_directory(running.Folder()));
  // A copy that ended as by kill -9: its folder stays, nobody holds it.
  const pid_t ended = ::fork();
  if (ended == 0) {
    platform::RunFolder folder(temp);
    std::ofstream(folder.Path() + "/orv_rec.wav") << "sound";
    std::_Exit(0);
  }
  ::waitpid(ended, nullptr, 0);
  std::vector<std::string> ended_folders;
  // Working folders are named "run-<pid>-…", so the ended copy's folder is found by its pid.
  for (const auto& entry : fs::directory_iterator(temp)) {
    if (entry.path().filename().string().starts_with("run-" + std::to_string(ended) + "-"))
      ended_folders.push_back(entry.path().string());
  }
  ASSERT_EQ(ended_folders.size(), 1u);
  // Unfinished replacements: the ended copy's go, the running copy's stay.
  const std::vector<std::string> abandoned = {
      temp + "/Users.dat." + std::to_string(ended) + "-0.part", temp + "/stat.ini." + std::to_string(ended) + "-4.part",
      platform::ToNativePath(registry_->FileName()) + "." + std::to_string(ended) + "-2.part"};
  const std::string in_progress = temp + "/stat.ini." + std::to_string(running.Pid()) + "-0.part";
  for (const std::string& file : abandoned) std::ofstream(file) << "half";
  std::ofstream(in_progress) << "half";

  std::string own_folder;
  // The checks run inside the loop, so the clean-up must have been done by start-up, not by the
  // run's end.
  gui_->loop_script = [&] {
    own_folder = platform::ToNativePath(PhonVar.RunPath(""));
    while (own_folder.ends_with('/')) own_folder.pop_back();
    // Trailing slashes were trimmed above, so the path compares equal with running.Folder() and
    // with parent_path.
    EXPECT_TRUE(fs::is_directory(own_folder));
    EXPECT_NE(own_folder, running.Folder());
    EXPECT_EQ(fs::path(own_folder).parent_path(), fs::path(temp));
    EXPECT_FALSE(fs::exists(ended_folders[0]));
    EXPECT_TRUE(fs::exists(running.Folder()));
    for (const std::string& file : abandoned) EXPECT_FALSE(fs::exists(file)) << file;
    EXPECT_TRUE(fs::exists(in_progress));
  };
  EXPECT_EQ(RunApplication(Forms()), 0);
  ASSERT_FALSE(own_folder.empty());
  // The run's own working folder is gone once the run returns, and the running copy's folder is
  // untouched.
  EXPECT_FALSE(fs::exists(own_folder));
  EXPECT_TRUE(fs::is_directory(running.Folder()));

  // When the copy ends normally its RunFolder goes with it, and so does its folder.
  EXPECT_TRUE(running.End());
  EXPECT_FALSE(fs::exists(running.Folder()));
}
