// The login form and the user file: the scrambled blocks, registering and its refusals, logging
// in, password hashes in place of passwords, older files and damaged files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/options/options.h"
#include "app/windows/login_form.h"
#include "course_fixture.h"
#include "platform/files/pathmap.h"
#include "platform/gui/gui.h"
#include "platform/headless/headlessgui.h"

namespace {

// The block format written out independently of the program: selector, four shifts, then the
// text and "^" filling, each lowered by the chosen shift.
std::string ReferenceLine(const std::string& text, std::uint8_t selector, const std::uint8_t (&shifts)[4]) {
  // The block is 105 bytes: the selector at 0, four shifts at 1..4, then 100 bytes of text from
  // index 5, padded with '^'.
  std::vector<std::uint8_t> block(105, '^');
  block[0] = selector;
  for (int i = 0; i < 4; ++i) block[1 + i] = shifts[i];
  for (std::size_t i = 0; i < text.size(); ++i) block[5 + i] = static_cast<std::uint8_t>(text[i]);
  // The selector is 1-based. Selector 2 with shifts {1,3,5,7} lowers every text byte by 3, so 'I'
  // (0x49) is stored as 0x46 and a '^' pad (0x5E) as 0x5B.
  const std::uint8_t shift = shifts[selector - 1];
  // The uint8_t subtraction wraps modulo 256, so a byte smaller than the shift wraps to the top of
  // the range.
  for (std::size_t i = 5; i < 105; ++i) block[i] = static_cast<std::uint8_t>(block[i] - shift);
  static const char kDigits[] = "0123456789ABCDEF";
  std::string line;
  // Each byte becomes two upper-case hex digits, high nibble first, so 105 bytes give 210
  // characters.
  for (const std::uint8_t byte : block) {
    line += kDigits[byte >> 4];
    line += kDigits[byte & 15];
  }
  return line;
}

// DecodeLine fills the text through its out parameter; any exception it throws reaches the test.
std::string Decoded(const std::string& line) {
  std::string text;
  TFormLogIn::DecodeLine(line, text);
  return text;
}

// Fixture for the login tests: a headless GUI, options that turn the login on and relabel the
// header and the name-taken message, and the path of Users.dat. TempPath with true gives the
// common temp folder that holds the users file; with false, it gives a folder under that one for
// the learner named in PhonVar.
class LogIn : public CourseFixture {
 protected:
  void SetUp() override {
    CourseFixture::SetUp();
    gui_ = std::make_shared<platform::HeadlessGui>();
    platform::SetGui(gui_);
    PhonVar.StatFile = "stat.ini";
    WriteOptions(R"(<dir name="StartUp"><var name="UseLogIn" value="True"/></dir>)"
                 R"(<dir name="Labels"><var name="Header" value="Who are you?"/>)"
                 R"(<var name="UserExists" value="Taken"/></dir>)");
    Load(PhonVar);
    users_file_ = PhonVar.TempPath("Users.dat", true);
  }
  void TearDown() override {
    // The form is freed before the GUI it was built on is removed.
    form_.reset();
    platform::SetGui(nullptr);
    CourseFixture::TearDown();
  }

  // Each call builds a fresh form and reads the file anew, which stands for a new run of the
  // program. The previous form is destroyed unless a test moved it out first.
  TFormLogIn& Open() {
    form_ = std::make_unique<TFormLogIn>();
    form_->LoadUsers(users_file_);
    return *form_;
  }
  // Registers through the new-user view; the messages shown on the way are in Texts().
  void Register(const std::string& name, const std::string& password, const std::string& confirm) {
    // The new-user button opens the registration view (Panel1).
    form_->ButtonNewUser->Click();
    form_->EditNewUserName->SetText(name);
    form_->EditNewPassWord->SetText(password);
    form_->EditConfirmParol->SetText(confirm);
    form_->ButtonRegister->Click();
  }
  void Register(const std::string& name, const std::string& password) { Register(name, password, password); }

  // Shows the form modally and plays the user: chooses `user` and types `password`.
  int LogInAs(const std::string& user, const std::string& password) {
    // The script runs inside ShowModal. The references it captures stay valid because ShowModal
    // returns before LogInAs does. If several items match, the last one is selected.
    gui_->modal_scripts.push_back([&](platform::Form&) {
      const auto& items = form_->CBUserName->Items();
      for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i] == user) form_->CBUserName->SetItemIndex(static_cast<int>(i));
      }
      form_->EditPassWord->SetText(password);
      form_->ButtonLogIn->Click();
      // Tag 1 marks a successful login. Otherwise Exit is clicked so that ShowModal returns, with
      // mrCancel as the tests show.
      if (form_->Tag != 1) form_->ButtonExit->Click();
    });
    return form_->ShowModal();
  }

  std::string FileBytes() const {
    // users_file_ is in the program's own path form, so it is mapped with ToNativePath before std
    // streams open it.
    std::ifstream file(platform::ToNativePath(users_file_), std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }
  void WriteUserFile(const std::string& bytes) const {
    // Binary mode overwrites the whole file byte for byte, so the CR LF pairs stay as given.
    std::ofstream(platform::ToNativePath(users_file_), std::ios::binary) << bytes;
  }
  // The user file as the system writes it, which the messages about it show.
  std::string NativeUsersFile() const {
    std::string native;
    // Backslashes become slashes. The expectation checks that the file sits under base_/tmp/.
    for (const char c : users_file_) native += c == '\\' ? '/' : c;
    EXPECT_EQ(native.rfind(base_ + "/tmp/", 0), 0u) << native;
    return native;
  }
  std::vector<std::string> FileLines() const {
    std::vector<std::string> lines;
    const std::string bytes = FileBytes();
    std::size_t start = 0;
    // Splits the file on CR LF. A last fragment without CR LF leaves start short of the size, and
    // the check below fails.
    for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2) {
      lines.push_back(bytes.substr(start, end - start));
    }
    EXPECT_EQ(start, bytes.size()) << "every line ends in CR LF";
    return lines;
  }

  std::shared_ptr<platform::HeadlessGui> gui_;
  std::unique_ptr<TFormLogIn> form_;
  std::string users_file_;
};

}  // namespace

TEST(UserFileBlock, ReadsBlocksOfTheKnownLayoutAndWritesBlocksThatReadBack) {
  // Selector 2 picks shift 3. An empty text decodes to empty because the whole block is padding.
  EXPECT_EQ(Decoded(ReferenceLine("Ivan", 2, {1, 3, 5, 7})), "Ivan");
  EXPECT_EQ(Decoded(ReferenceLine("", 4, {9, 9, 9, 1})), "");
  // Bytes above 0x7F survive the shift and come back unchanged.
  EXPECT_EQ(Decoded(ReferenceLine("\xC8\xE2\xE0\xED \xCF", 1, {9, 2, 2, 2})), "\xC8\xE2\xE0\xED \xCF");
  // Lower-case digits are read as well.
  std::string lower = ReferenceLine("abc", 3, {1, 2, 3, 4});
  // tolower takes the char as unsigned char, the usual way to avoid undefined behaviour for
  // negative char values.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(Decoded(lower), "abc");

  struct Case {
    std::string text;
    std::string read_back;
  };
  const std::string name99(99, 'x');
  // Each text is encoded and decoded again. 99 characters is the longest text that reads back,
  // since 100 leave no room for the end mark.
  for (const Case& c : std::vector<Case>{{"", ""},
                                         {"Ivan", "Ivan"},
                                         {name99, name99},
                                         {"\xE0\xFF\xC0 _1", "\xE0\xFF\xC0 _1"},
                                         // No room is left for the end mark: such a text reads as empty.
                                         {std::string(100, 'y'), ""}}) {
    std::string line;
    TFormLogIn::EncodeLine(c.text, line);
    // 105 bytes at two hex digits each.
    ASSERT_EQ(line.size(), 210u);
    EXPECT_EQ(line.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    // The raw block shows the header the encoder chose: a selector from 1 to 4 and shifts from 1
    // to 9.
    const auto block = TFormLogIn::HexToBytes(line);
    EXPECT_GE(block[0], 1);
    EXPECT_LE(block[0], 4);
    for (int i = 1; i <= 4; ++i) EXPECT_TRUE(block[i] >= 1 && block[i] <= 9);
    EXPECT_EQ(Decoded(line), c.read_back) << c.text;
  }
}

TEST(UserFileBlock, TheSameTextGivesDifferentLines) {
  std::set<std::string> lines;
  for (int i = 0; i < 20; ++i) {
    std::string line;
    TFormLogIn::EncodeLine("Ivan", line);
    lines.insert(line);
  }
  // Twenty encodings of the same text must not all agree, so the encoder varies its selector or
  // shifts between calls.
  EXPECT_GT(lines.size(), 1u);
}

TEST(UserFileBlock, ALineThatIsNoBlockIsAnError) {
  const std::string good = ReferenceLine("Ivan", 2, {1, 3, 5, 7});
  for (const std::string& bad :
       {std::string("ZZ") + good.substr(2), good.substr(0, 208), std::string(), std::string("FF") + good.substr(2)}) {
    std::string text;
    EXPECT_THROW(TFormLogIn::DecodeLine(bad, text), EUserFileError) << bad;
  }
}

TEST(UserPassword, HashesFitTheBlockAndMatchOnlyTheirPassword) {
  // The password holds '^', the block's padding character. The hash must contain no '^' and be at
  // most 99 characters, the most a block reads back.
  const std::string hash = TFormLogIn::HashPassword("s3cret^");
  EXPECT_TRUE(TFormLogIn::IsPasswordHash(hash));
  EXPECT_LE(hash.size(), 99u);
  EXPECT_EQ(hash.find('^'), std::string::npos);
  EXPECT_EQ(hash.find("s3cret"), std::string::npos);
  // Two hashes of the same password differ.
  EXPECT_NE(TFormLogIn::HashPassword("s3cret^"), hash) << "salted";
  EXPECT_TRUE(TFormLogIn::PasswordMatches(hash, "s3cret^"));
  EXPECT_FALSE(TFormLogIn::PasswordMatches(hash, "S3cret^"));
  EXPECT_FALSE(TFormLogIn::PasswordMatches(hash, ""));
  // A password of an older file is compared as it stands.
  EXPECT_TRUE(TFormLogIn::PasswordMatches("Tundra", "Tundra"));
  EXPECT_FALSE(TFormLogIn::PasswordMatches("Tundra", "tundra"));
}

TEST_F(LogIn, CaptionsComeFromTheLabels) {
  TFormLogIn& form = Open();
  EXPECT_EQ(form.Window().Caption(), "Who are you?");
  // All captions other than the header keep their built-in English text.
  EXPECT_EQ(form.ButtonLogIn->Caption(), "Login");
  EXPECT_EQ(form.Label1->Caption(), "User");
  EXPECT_EQ(form.Label3->Caption(), "User");
  EXPECT_EQ(form.Label2->Caption(), "Password");
  EXPECT_EQ(form.Label4->Caption(), "Password");
  EXPECT_EQ(form.Label5->Caption(), "Retype password");
  EXPECT_EQ(form.ButtonRegister->Caption(), "Enter");
  EXPECT_EQ(form.ButtonCansel->Caption(), "Cancel");
  EXPECT_EQ(form.ButtonExit->Caption(), "Exit");
  EXPECT_EQ(form.ButtonNewUser->Caption(), "New user");
  EXPECT_TRUE(form.EditPassWord->Password());
  EXPECT_TRUE(form.EditNewPassWord->Password());
  EXPECT_TRUE(form.EditConfirmParol->Password());
  // At start the registration view is closed and the list is empty, since no file exists yet.
  EXPECT_FALSE(form.Panel1->Visible());
  EXPECT_TRUE(form.Users.empty());
}

TEST_F(LogIn, RegisteringRefusesBadNamesAndPasswordsThatDiffer) {
  Open();
  Register("Ivan", "pw");
  ASSERT_TRUE(Texts().empty());
  struct Case {
    std::string name, password, confirm, message;
  };
  // The characters '[', '^' and '`', and the '\' in "..\\x", lie between 'Z' and 'a' in ASCII,
  // where '_' is the only one allowed. A name differing from "Ivan" only in case gets the
  // relabelled "Taken", and so does a password confirmation differing only in case.
  const std::vector<Case> cases = {
      {"", "a", "a", "User name must have 1 symbol at less"},
      {std::string(100, 'n'), "a", "a", "User name must have less then 100 symbols"},
      {"a[b", "a", "a", "User name must consist of only digits, letters or \"_\""},
      {"a^b", "a", "a", "User name must consist of only digits, letters or \"_\""},
      {"a`b", "a", "a", "User name must consist of only digits, letters or \"_\""},
      {"a.b", "a", "a", "User name must consist of only digits, letters or \"_\""},
      {"..\\x", "a", "a", "User name must consist of only digits, letters or \"_\""},
      {"IVAN", "a", "a", "Taken"},
      {"ivan", "a", "a", "Taken"},
      {"Olga", "a", "b", "Password dont match"},
      {"Olga", "a", "A", "Password dont match"},
  };
  for (const Case& c : cases) {
    dialogs_->shown.clear();
    Register(c.name, c.password, c.confirm);
    EXPECT_EQ(Texts(), std::vector<std::string>{c.message}) << c.name;
    EXPECT_TRUE(form_->Panel1->Visible()) << "a refusal keeps the new-user view";
  }
  EXPECT_EQ(form_->Users, std::vector<std::string>{"Ivan"});
  // Only Ivan's two lines, his name and his hash, are in the file.
  EXPECT_EQ(FileLines().size(), 2u);
}

TEST_F(LogIn, RegisteredNamesReadBackWholeAndThePasswordLineHoldsOnlyAHash) {
  Open();
  const std::string name99(99, 'q');
  const std::vector<std::string> names = {"Ivan Petrov", "under_score", "\xC8\xE2\xE0\xED", name99, "007"};
  // Each password is over 120 characters and full of the padding character, far more than a block
  // holds, yet only its hash is stored.
  for (const std::string& name : names) Register(name, "pass " + name.substr(0, 3) + std::string(120, '^'));
  EXPECT_TRUE(Texts().empty());
  EXPECT_FALSE(form_->Panel1->Visible());
  EXPECT_EQ(form_->CBUserName->Items(), names);
  // Index 4 is the user added last.
  EXPECT_EQ(form_->CBUserName->ItemIndex(), 4) << "the new user is chosen";

  const std::vector<std::string> lines = FileLines();
  ASSERT_EQ(lines.size(), 2 * names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(Decoded(lines[2 * i]), names[i]);
    const std::string stored = Decoded(lines[2 * i + 1]);
    EXPECT_TRUE(TFormLogIn::IsPasswordHash(stored)) << stored;
    EXPECT_EQ(stored.find("pass"), std::string::npos);
  }
  // The file grants no permission bits to others.
  EXPECT_EQ(
      std::filesystem::status(platform::ToNativePath(users_file_)).permissions() & std::filesystem::perms::others_all,
      std::filesystem::perms::none);

  // A new run reads them all, and the long password with its carets logs in.
  Open();
  EXPECT_EQ(form_->Users, names);
  // name99 starts with "qqq", so its password is "pass qqq" followed by the carets.
  EXPECT_EQ(LogInAs(name99, "pass qqq" + std::string(120, '^')), platform::mrOk);
  EXPECT_EQ(PhonVar.UserName, name99);
}

// Two copies of the program show the login at once, each with the file as it was when it opened.
TEST_F(LogIn, TwoCopiesRegisteringAtOnceKeepBothUsersAndNeverShareAName) {
  // Both forms read the file while it is still empty.
  Open();
  std::unique_ptr<TFormLogIn> first = std::move(form_);
  Open();
  std::unique_ptr<TFormLogIn> second = std::move(form_);

  form_ = std::move(first);
  Register("Anna", "one");
  first = std::move(form_);
  form_ = std::move(second);
  // The second form never saw Anna, yet after registering it lists both. The file is read again at
  // registration, not only at open.
  Register("Boris", "two");
  EXPECT_TRUE(Texts().empty());
  EXPECT_EQ(form_->CBUserName->Items(), (std::vector<std::string>{"Anna", "Boris"}))
      << "the other copy's user is listed";
  EXPECT_EQ(form_->CBUserName->ItemIndex(), 1) << "the new user is chosen";
  // The first copy registers the name the second took meanwhile.
  second = std::move(form_);
  form_ = std::move(first);
  // The first copy also never saw Boris, yet "boris" is refused. The check compares against the
  // file as it is now, ignoring case.
  Register("boris", "three");
  EXPECT_EQ(Texts(), std::vector<std::string>{"Taken"});
  EXPECT_EQ(form_->CBUserName->Items(), (std::vector<std::string>{"Anna", "Boris"}))
      << "the other copy's user is listed";
  EXPECT_EQ(LogInAs("Boris", "three"), platform::mrCancel) << "nothing of the refused registration is kept";
  EXPECT_EQ(LogInAs("Boris", "two"), platform::mrOk);

  Open();
  EXPECT_EQ(form_->Users, (std::vector<std::string>{"Anna", "Boris"}));
  EXPECT_EQ(LogInAs("Boris", "two"), platform::mrOk);
}

TEST_F(LogIn, LoggingInNeedsAChosenUserAndTheExactPassword) {
  Open();
  Register("Ivan", "Secret");
  Register("Olga", "other");
  dialogs_->shown.clear();
  Open();

  // With no user chosen, the form answers "Choose user". The wrong case of Ivan's password and
  // Olga's password each give "Wrong password", and Tag stays 0 until the exact password is typed.
  gui_->modal_scripts.push_back([&](platform::Form&) {
    form_->EditPassWord->SetText("Secret");
    form_->ButtonLogIn->Click();
    form_->CBUserName->SetItemIndex(0);
    form_->EditPassWord->SetText("secret");
    form_->ButtonLogIn->Click();
    form_->EditPassWord->SetText("other");
    form_->ButtonLogIn->Click();
    EXPECT_EQ(form_->Tag, 0);
    form_->EditPassWord->SetText("Secret");
    form_->ButtonLogIn->Click();
  });
  EXPECT_EQ(form_->ShowModal(), platform::mrOk);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Choose user", "Wrong password", "Wrong password"}));
  EXPECT_EQ(PhonVar.UserName, "Ivan");
  // The learner's own temp folder, one level under the common one.
  const std::string folder = platform::ToNativePath(platform::ExtractFilePath(PhonVar.TempPath("x", false)));
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  // The folder from ExtractFilePath ends in a separator, so the first parent_path only drops it
  // and the second reaches the common folder.
  EXPECT_EQ(std::filesystem::path(folder).parent_path().parent_path(),
            std::filesystem::path(platform::ToNativePath(users_file_)).parent_path());
}

TEST_F(LogIn, TheStatisticsFileGoesAtLoginWhenTheOptionsSaySo) {
  Open();
  Register("Ivan", "pw");
  for (const bool erase : {false, true}) {
    PhonVar.EraseStat = erase;
    // UserName is set only while TempPath picks the learner's folder, then cleared again so that
    // the login itself sets it.
    PhonVar.UserName = "Ivan";
    const std::string stat = platform::ToNativePath(PhonVar.TempPath("stat.ini", false));
    PhonVar.UserName.clear();
    std::filesystem::create_directories(std::filesystem::path(stat).parent_path());
    std::ofstream(stat) << "[AudiEx1]\n";
    Open();
    ASSERT_EQ(LogInAs("Ivan", "pw"), platform::mrOk);
    EXPECT_EQ(std::filesystem::exists(stat), !erase);
  }
}

TEST_F(LogIn, TheCloseButtonIsRefusedUntilExitOrALogin) {
  Open();
  // The first script closes the form and the close is refused, so the form stays up and the second
  // script runs in it.
  gui_->modal_scripts.push_back([&](platform::Form& form) { form.Close(); });
  gui_->modal_scripts.push_back([&](platform::Form& form) {
    EXPECT_TRUE(form.Visible());
    form_->ButtonExit->Click();
  });
  EXPECT_EQ(form_->ShowModal(), platform::mrCancel);
  EXPECT_TRUE(gui_->modal_scripts.empty());
  EXPECT_TRUE(PhonVar.UserName.empty());
}

TEST_F(LogIn, AnOlderFileStillLogsInOnceAndThenHoldsAHash) {
  // An older file stores passwords as plain text: Ivan with "Tundra" and Olga with "x".
  WriteUserFile(ReferenceLine("Ivan", 1, {2, 3, 4, 5}) + "\r\n" + ReferenceLine("Tundra", 3, {2, 3, 4, 5}) + "\r\n" +
                ReferenceLine("Olga", 2, {1, 1, 1, 1}) + "\r\n" + ReferenceLine("x", 2, {1, 1, 1, 1}) + "\r\n");
  const std::string before = FileBytes();
  Open();
  EXPECT_EQ(LogInAs("Ivan", "tundra"), platform::mrCancel);
  EXPECT_EQ(FileBytes(), before) << "a refused login writes nothing";

  Open();
  // The matching login rewrites only Ivan's password line, as a hash.
  EXPECT_EQ(LogInAs("Ivan", "Tundra"), platform::mrOk);
  const std::vector<std::string> lines = FileLines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(Decoded(lines[0]), "Ivan");
  EXPECT_TRUE(TFormLogIn::IsPasswordHash(Decoded(lines[1])));
  EXPECT_EQ(Decoded(lines[2]), "Olga");
  EXPECT_EQ(Decoded(lines[3]), "x") << "other users keep their lines until they log in";

  Open();
  // A third run logs in against the hash.
  EXPECT_EQ(LogInAs("Ivan", "Tundra"), platform::mrOk);
}

TEST_F(LogIn, ADamagedFileIsReportedKeptAndNeverWritten) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> readable_users;
  };
  // Ivan's pair ends without CR LF, so each case adds its own line ending.
  const std::string ivan = ReferenceLine("Ivan", 1, {2, 3, 4, 5}) + "\r\n" + ReferenceLine("pw", 1, {2, 3, 4, 5});
  // Each case damages the file after Ivan's pair, except the binary one, which damages it before.
  // readable_users lists the names read before the damage.
  const std::vector<Case> cases = {
      {"not hexadecimal", ivan + "\r\nhello\r\n" + ReferenceLine("pw", 1, {1, 1, 1, 1}) + "\r\n", {"Ivan"}},
      {"a short line", ivan + "\r\n" + ReferenceLine("Olga", 1, {1, 1, 1, 1}) + "\r\n00FF\r\n", {"Ivan"}},
      {"a name without a password", ivan + "\r\n" + ReferenceLine("Olga", 1, {1, 1, 1, 1}) + "\r\n", {"Ivan"}},
      {"binary", std::string("\x00\x01\xFF\r\n", 5) + ivan, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteUserFile(c.bytes);
    dialogs_->shown.clear();
    Open();
    ASSERT_EQ(Texts().size(), 1u);
    // The file as the system writes it, so that it can be found and repaired.
    EXPECT_EQ(Texts()[0].rfind("The user file cannot be read: " + NativeUsersFile() + "\r", 0), 0u) << Texts()[0];
    EXPECT_EQ(form_->Users, c.readable_users);

    dialogs_->shown.clear();
    // Registering shows one message and leaves the file byte for byte.
    Register("Newcomer", "pw");
    EXPECT_EQ(Texts().size(), 1u);
    EXPECT_EQ(form_->Users, c.readable_users);
    EXPECT_EQ(FileBytes(), c.bytes);
    if (!c.readable_users.empty()) {
      // Ivan still logs in with his plain password, but it is not replaced by a hash.
      EXPECT_EQ(LogInAs("Ivan", "pw"), platform::mrOk);
      EXPECT_EQ(FileBytes(), c.bytes) << "the older password is not rewritten into a damaged file";
    }
  }
}

TEST_F(LogIn, AUserFileThatCannotBeWrittenIsNamedAsTheSystemWritesIt) {
  // Its folder is gone: the new user is not kept, and the message names the file.
  users_file_ = PhonVar.TempPath("gone\\Users.dat", true);
  Open();
  Register("Ivan", "pw");
  ASSERT_EQ(Texts().size(), 1u);
  EXPECT_EQ(Texts()[0].rfind("Unable to write to " + NativeUsersFile() + ": ", 0), 0u) << Texts()[0];
  EXPECT_TRUE(form_->Users.empty());
}

// A course may name a temp folder inside itself: a link it put there in the user file's place is
// never written through, so that no file of the learner's becomes the list of accounts.
TEST_F(LogIn, AUserFileLinkedOutOfTheTempFolderIsNeverWritten) {
  // The users file is a link to a path under a fake home folder. Registering must not create the
  // link's target.
  const std::string outside = base_ + "/home/.config/autostart/accounts.desktop";
  std::filesystem::create_directories(base_ + "/home/.config/autostart");
  std::filesystem::create_symlink(outside, platform::ToNativePath(users_file_));
  Open();
  Register("Ivan", "pw");
  EXPECT_EQ(Texts(), std::vector<std::string>{"Unable to write to " + NativeUsersFile() +
                                              ": a link leads it out of the temp folder"});
  EXPECT_FALSE(std::filesystem::exists(outside));
  EXPECT_TRUE(form_->Users.empty());
}

TEST_F(LogIn, ANameFromAnEditedFileThatIsNoValidNameIsRefused) {
  // The name decodes like any other block, but the name check at login refuses it.
  WriteUserFile(ReferenceLine("../../x", 1, {2, 3, 4, 5}) + "\r\n" + ReferenceLine("pw", 1, {2, 3, 4, 5}) + "\r\n");
  Open();
  EXPECT_EQ(LogInAs("../../x", "pw"), platform::mrCancel);
  EXPECT_EQ(Texts(), std::vector<std::string>{"User name must consist of only digits, letters or \"_\""});
  EXPECT_TRUE(PhonVar.UserName.empty());
}

TEST_F(LogIn, ALoginHashesOnlyItsOwnUsersPasswordWhenNamesDifferInCase) {
  // An older file may hold names that differ only in letter case: each keeps its own password.
  WriteUserFile(ReferenceLine("anna", 1, {2, 3, 4, 5}) + "\r\n" + ReferenceLine("first", 3, {2, 3, 4, 5}) + "\r\n" +
                ReferenceLine("ANNA", 2, {1, 1, 1, 1}) + "\r\n" + ReferenceLine("second", 2, {1, 1, 1, 1}) + "\r\n");
  Open();
  EXPECT_EQ(LogInAs("ANNA", "second"), platform::mrOk);
  const std::vector<std::string> lines = FileLines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(Decoded(lines[0]), "anna");
  EXPECT_EQ(Decoded(lines[1]), "first");
  EXPECT_EQ(Decoded(lines[2]), "ANNA");
  // Only ANNA's password line is rewritten, as a hash; anna's plain "first" stays.
  EXPECT_TRUE(TFormLogIn::PasswordMatches(Decoded(lines[3]), "second"));

  Open();
  EXPECT_EQ(LogInAs("anna", "first"), platform::mrOk);
  Open();
  // anna with ANNA's password is refused, so names are matched exactly at login.
  EXPECT_EQ(LogInAs("anna", "second"), platform::mrCancel);
}

// A named pipe (whose open would wait for a writer), a device that never ends, a folder, or a
// sparse file claiming gigabytes in the user file's place: the start goes on, the message says
// what is there, and no registration replaces it with a file of the new user alone.
TEST_F(LogIn, WhatIsNoUserFileIsReportedAndNeverReplaced) {
  const std::string native = NativeUsersFile();
  struct Case {
    const char* what;
    std::function<void()> make;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"a named pipe", [&] { ASSERT_EQ(::mkfifo(native.c_str(), 0600), 0); }, "It is a named pipe, not a file"},
      {"a device", [&] { std::filesystem::create_symlink("/dev/zero", native); }, "It is a device, not a file"},
      {"a folder", [&] { std::filesystem::create_directory(native); }, "It is a folder, not a file"},
      {"gigabytes",
       [&] {
         WriteUserFile(ReferenceLine("Ivan", 1, {2, 3, 4, 5}) + "\r\n");
         // 6ull << 30 is 6 GiB. resize_file extends the file with a hole, and the expected message
         // carries the text of EFBIG.
         std::filesystem::resize_file(native, 6ull << 30);
       },
       "The file cannot be read: " + std::string(std::strerror(EFBIG))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears whatever the previous case left in the file's place.
    std::filesystem::remove_all(native);
    c.make();
    // symlink_status does not follow links, so the later check sees the entry itself. The
    // /dev/zero link must still be a link after the registration.
    const auto kind = std::filesystem::symlink_status(native).type();
    dialogs_->shown.clear();
    Open();
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_EQ(Texts()[0].rfind("The user file cannot be read: " + native + "\r" + c.reason + "\r", 0), 0u)
        << Texts()[0];
    EXPECT_TRUE(form_->Users.empty());
    dialogs_->shown.clear();
    Register("Newcomer", "pw");
    EXPECT_EQ(Texts().size(), 1u);
    EXPECT_TRUE(form_->Users.empty());
    EXPECT_EQ(std::filesystem::symlink_status(native).type(), kind);
  }
  // Leaves no pipe, link or folder of the last case in the file's place.
  std::filesystem::remove_all(native);
}
