// TFormLogIn: the login form's controls and captions, and a learner's login and registration.
#include "app/windows/login_form.h"

#include "app/options/messages.h"
#include "app/options/options.h"
#include "app/windows/console_window.h"
#include "platform/files/pathmap.h"
#include "platform/files/sysinfo.h"
#include "platform/files/textcodec.h"
#include "platform/gui/gui.h"

// The one login form; the handlers below reach its controls through the members that
// CreateComponents fills.
TFormLogIn* FormLogIn = nullptr;

namespace {

// Field width is 353 - 2 x 16 = 321; the bottom buttons sit at 227 - 25 - 12 = 190.
constexpr int kClientWidth = 353;
constexpr int kClientHeight = 227;
constexpr int kMargin = 16;
constexpr int kFieldWidth = kClientWidth - 2 * kMargin;
constexpr int kButtonWidth = 120;
constexpr int kButtonHeight = 25;
constexpr int kBottomButtonTop = kClientHeight - kButtonHeight - 12;
// Names of 100 bytes or more are refused at registration.
constexpr std::size_t kMaxNameLength = 99;

}  // namespace

// Controls are built first, then FormCreate empties the lists.
TFormLogIn::TFormLogIn() : form_(platform::Gui().CreateForm("FormLogIn")) {
  CreateComponents();
  FormCreate();
}

TFormLogIn::~TFormLogIn() { FormDestroy(); }

void TFormLogIn::CreateComponents() {
  platform::Form& form = *form_;
  form.SetBorderStyle(platform::BorderStyle::Dialog);
  form.SetStayOnTop(true);
  form.SetPosition(platform::FormPosition::DesktopCenter);
  form.SetBounds({0, 0, kClientWidth, kClientHeight});

  const auto label = [](platform::Container& parent, const char* name, int top) -> platform::Label& {
    platform::Label& made = parent.AddLabel(name);
    made.SetBounds({kMargin, top, kFieldWidth, 16});
    return made;
  };
  // Edits hide their text by default; only EditNewUserName turns this off.
  const auto edit = [](platform::Container& parent, const char* name, int top) -> platform::Edit& {
    platform::Edit& made = parent.AddEdit(name);
    made.SetBounds({kMargin, top, kFieldWidth, 21});
    made.SetPassword(true);
    return made;
  };
  const auto button = [](platform::Container& parent, const char* name, int left, int top,
                         int width) -> platform::Button& {
    platform::Button& made = parent.AddButton(name);
    made.SetBounds({left, top, width, kButtonHeight});
    return made;
  };

  Label1 = &label(form, "Label1", 16);
  CBUserName = &form.AddComboBox("CBUserName");
  CBUserName->SetBounds({kMargin, 40, kFieldWidth, 21});
  Label2 = &label(form, "Label2", 64);
  EditPassWord = &edit(form, "EditPassWord", 88);
  ButtonLogIn = &button(form, "ButtonLogIn", kMargin, 120, kFieldWidth);
  ButtonNewUser = &button(form, "ButtonNewUser", kMargin, kBottomButtonTop, kButtonWidth);
  // Exit sits right-aligned at 353 - 16 - 120 = 217.
  ButtonExit = &button(form, "ButtonExit", kClientWidth - kMargin - kButtonWidth, kBottomButtonTop, kButtonWidth);

  // The new-user view lies over the whole login view.
  Panel1 = &form.AddPanel("Panel1");
  Panel1->SetAlign(platform::Align::Client);
  // Hidden until New user is pressed; Cancel hides it again.
  Panel1->SetVisible(false);
  Label3 = &label(*Panel1, "Label3", 8);
  EditNewUserName = &edit(*Panel1, "EditNewUserName", 26);
  EditNewUserName->SetPassword(false);
  Label4 = &label(*Panel1, "Label4", 56);
  EditNewPassWord = &edit(*Panel1, "EditNewPassWord", 74);
  Label5 = &label(*Panel1, "Label5", 104);
  EditConfirmParol = &edit(*Panel1, "EditConfirmParol", 122);
  ButtonRegister = &button(*Panel1, "ButtonRegister", kMargin, kBottomButtonTop, kButtonWidth);
  ButtonCansel =
      &button(*Panel1, "ButtonCansel", kClientWidth - kMargin - kButtonWidth, kBottomButtonTop, kButtonWidth);

  ButtonLogIn->OnClick = [this] { ButtonLogInClick(); };
  ButtonNewUser->OnClick = [this] { ButtonNewUserClick(); };
  ButtonExit->OnClick = [this] { ButtonExitClick(); };
  ButtonRegister->OnClick = [this] { ButtonRegisterClick(); };
  ButtonCansel->OnClick = [this] { ButtonCanselClick(); };
  form.OnCloseQuery = [this] { return FormCloseQuery(); };
}

void TFormLogIn::FormCreate() {
  Users.clear();
  Passwords.clear();
}

void TFormLogIn::FormDestroy() {
  Users.clear();
  Passwords.clear();
}

// The window closes only once Tag is 1, which a successful login or Exit sets; any other close
// attempt is refused.
bool TFormLogIn::FormCloseQuery() { return Tag == 1; }

// The result is the one that the handlers set: mrOk after a login, mrCancel after Exit.
int TFormLogIn::ShowModal() { return form_->ShowModal(); }

void TFormLogIn::SetCaptions() {
  form_->SetCaption(PhonVar.LabelHeader);
  ButtonLogIn->SetCaption(PhonVar.LabelLogin);
  Label1->SetCaption(PhonVar.LabelUser);
  // The login view and the new-user view share the user and password captions.
  Label3->SetCaption(PhonVar.LabelUser);
  Label2->SetCaption(PhonVar.LabelPassword);
  Label4->SetCaption(PhonVar.LabelPassword);
  Label5->SetCaption(PhonVar.LabelReTypePassword);
  ButtonRegister->SetCaption(PhonVar.LabelEnter);
  ButtonCansel->SetCaption(PhonVar.LabelCancel);
  ButtonExit->SetCaption(PhonVar.LabelExit);
  ButtonNewUser->SetCaption(PhonVar.LabelNewUser);
}

// Every refusal is a plain box titled with the application's title, without an icon.
void TFormLogIn::Refuse(const std::string& Text) const {
  platform::Dialogs().Show(Text, ApplicationTitle(), platform::MessageButtons::Ok, platform::MessageIcon::None);
}

// A damaged user file is never written over; the learner is told, and the caller stops.
bool TFormLogIn::UserFileWritable() const {
  if (!UserFileDamaged) return true;
  Refuse("The user file cannot be read: " + DisplayPath(UserFileName) +
         "\rIt is kept as it is; new users cannot be registered until it is repaired.");
  return false;
}

// Allows space, ASCII digits and letters, underscore, and every byte from 192 up (the Cyrillic
// letters of CP1251); "Ivan_2" passes, while "a.b" fails at the dot. An empty name passes here, so
// callers check for emptiness themselves.
bool TFormLogIn::IsValidNameChars(std::string_view Name) {
  for (const char c : Name) {
    const auto byte = static_cast<unsigned char>(c);
    const bool allowed = byte == ' ' || (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
                         (byte >= 'a' && byte <= 'z') || byte == '_' || byte >= 192;
    if (!allowed) return false;
  }
  return true;
}

void TFormLogIn::ButtonLogInClick() {
  const int chosen = CBUserName->ItemIndex();
  // ItemIndex is -1 when nothing is chosen.
  if (chosen < 0 || static_cast<std::size_t>(chosen) >= Users.size()) {
    Refuse(PhonVar.LabelChooseUser);
    return;
  }
  // Copies: SaveUsers below lists the users anew as the file holds them.
  const std::string name = Users[static_cast<std::size_t>(chosen)];
  const std::string stored = Passwords[static_cast<std::size_t>(chosen)];
  // The stored value may be a hash or a password from an older file; PasswordMatches is given both
  // cases.
  if (!PasswordMatches(stored, EditPassWord->Text())) {
    Refuse(PhonVar.LabelWrongPassword);
    return;
  }
  // The name becomes a folder name: a user file edited by hand must not lead it elsewhere.
  if (name.empty() || !IsValidNameChars(name)) {
    Refuse(PhonVar.LabelUNOSS);
    return;
  }
  // Only a readable file is rewritten; a damaged one keeps its old entry.
  if (!IsPasswordHash(stored) && !UserFileDamaged) {
    // A password from an older file: from now on only its hash is kept.
    Passwords[static_cast<std::size_t>(chosen)] = HashPassword(EditPassWord->Text());
    try {
      SaveUsers();
    } catch (const std::exception& error) {
      // If the save fails, the old entry is put back and only traced, and the login still goes on.
      Passwords[static_cast<std::size_t>(chosen)] = stored;
      ConsoleError(error.what());
    }
  }

  // The name is set before the folder is worked out, and cleared again when the folder cannot be
  // made, so that a refused login leaves no user behind.
  PhonVar.UserName = name;
  const std::string folder = platform::ExtractFilePath(PhonVar.TempPath("Users.dat", false));
  try {
    if (!platform::DirectoryExists(folder)) platform::EnsurePrivateFolder(folder);
  } catch (const platform::ETempFolderError& error) {
    PhonVar.UserName.clear();
    Refuse(error.Message());
    return;
  }
  // EraseTempStat returns text only when something was kept, and that text goes to the console.
  if (PhonVar.EraseStat) {
    if (const std::string kept = PhonVar.EraseTempStat(); !kept.empty()) ConsoleError(kept);
  }
  Tag = 1;
  // Tag lets FormCloseQuery pass, and the modal result ends ShowModal with mrOk.
  form_->SetModalResult(platform::mrOk);
}

// Each visit to the new-user view starts with empty fields.
void TFormLogIn::ButtonNewUserClick() {
  EditNewUserName->SetText("");
  EditNewPassWord->SetText("");
  EditConfirmParol->SetText("");
  Panel1->SetVisible(true);
}

void TFormLogIn::ButtonCanselClick() { Panel1->SetVisible(false); }

void TFormLogIn::ButtonRegisterClick() {
  const std::string name = EditNewUserName->Text();
  // Checks run in order: empty, too long, bad characters, duplicate, unmatched confirmation, and
  // an unwritable file; the first one that fails refuses the registration.
  if (name.empty()) return Refuse(PhonVar.LabelUNR1S);
  if (name.size() > kMaxNameLength) return Refuse(PhonVar.LabelUNL100S);
  if (!IsValidNameChars(name)) return Refuse(PhonVar.LabelUNOSS);
  const std::string upper = platform::UpperCase1251(name);
  for (const std::string& user : Users) {
    // The comparison ignores case through CP1251 upper case, so "ivan" and "IVAN" count as the
    // same user.
    if (platform::UpperCase1251(user) == upper) return Refuse(PhonVar.LabelUserExists);
  }
  if (EditNewPassWord->Text() != EditConfirmParol->Text()) return Refuse(PhonVar.LabelRePassNotMatch);
  if (!UserFileWritable()) return;

  // The password may be of any length and hold any character: only its hash is stored.
  Users.push_back(name);
  Passwords.push_back(HashPassword(EditNewPassWord->Text()));
  // Stays set only while SaveUsers runs, and is cleared on both outcomes.
  RegisteringUser = name;
  try {
    SaveUsers();
  } catch (const std::exception& error) {
    RegisteringUser.clear();
    // Another copy may have registered users meanwhile, this very name among them: the list
    // shows the users the file holds now.
    const std::string message = error.what();
    // The lists and the combo box are emptied before the reload, so that LoadUsers fills them from
    // scratch.
    Users.clear();
    Passwords.clear();
    CBUserName->ClearItems();
    LoadUsers(UserFileName);
    // Asked to end meanwhile (a wait for a stopped copy's lock gives up on it), the box is not
    // shown: the console keeps why the user was not registered.
    if (platform::Gui().QuitRequested()) ConsoleError(message);
    return Refuse(message);
  }
  RegisteringUser.clear();
  // SaveUsers listed the users as the file holds them now, other copies' new ones included.
  for (std::size_t i = 0; i < Users.size(); ++i) {
    if (platform::UpperCase1251(Users[i]) == upper) CBUserName->SetItemIndex(static_cast<int>(i));
  }
  Panel1->SetVisible(false);
}

void TFormLogIn::ButtonExitClick() {
  // Tag is set here too, so that Exit can close the window, this time with mrCancel.
  Tag = 1;
  form_->SetModalResult(platform::mrCancel);
}
