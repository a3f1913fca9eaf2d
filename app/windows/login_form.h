#pragma once
// TFormLogIn, EUserFileError: the login form, shown modally before the main window when the
// course asks for a login. The learner picks a name and types its password, or registers a new
// name. Names and passwords live in the user file "Users.dat": one hexadecimal line per name
// and per password, each a block of the program's own keyless scrambling. That scrambling hides
// nothing, so the password line holds a salted Argon2id hash of the password, never the
// password itself. Every caption and message comes from the /Labels options, so a course can
// translate the form.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/exception.h"
#include "platform/gui/controls.h"
#include "platform/gui/form.h"
#include "platform/gui/messagebox.h"

// A line of the user file that is no scrambled block.
class EUserFileError : public Exception {
 public:
  using Exception::Exception;
};

class TFormLogIn {
 public:
  // Builds the hidden form; FormCreate runs.
  TFormLogIn();
  virtual ~TFormLogIn();
  TFormLogIn(const TFormLogIn&) = delete;
  TFormLogIn& operator=(const TFormLogIn&) = delete;

  platform::Form& Window() { return *form_; }

  void FormCreate();
  void FormDestroy();
  bool FormCloseQuery();

  // Sets every caption from the labels, remembers FileName and reads its users. A file that
  // cannot be read is reported in a message and kept as it is: the users read before the fault
  // can log in, and nothing is written to the file during this run.
  virtual void LoadUsers(const std::string& FileName);
  // Writes the users and passwords to the remembered file, replacing it whole.
  void SaveUsers();
  // Shows the form modally: platform::mrOk after a login, platform::mrCancel (2) after Exit.
  virtual int ShowModal();

  // A scrambled block of at most 99 characters of Text, as 210 upper-case hexadecimal digits.
  static void EncodeLine(const std::string& Text, std::string& Line);
  // The text of a block; raises EUserFileError when Line is not hexadecimal or too short.
  static void DecodeLine(const std::string& Line, std::string& Text);
  // The user file's lines as name and password pairs, appended to the two lists.
  static void DecodeUserPairs(const std::vector<std::string>& Lines, std::vector<std::string>& Names,
                              std::vector<std::string>& Secrets);
  static std::string BytesToHex(const std::vector<std::uint8_t>& Bytes);
  // Raises EUserFileError on a character that is no hexadecimal digit.
  static std::vector<std::uint8_t> HexToBytes(std::string_view Hex);

  void ButtonLogInClick();
  void ButtonNewUserClick();
  void ButtonRegisterClick();
  void ButtonCanselClick();
  void ButtonExitClick();

  // The text a password line holds: a salted Argon2id hash in the password-hash string form.
  static std::string HashPassword(const std::string& Password);
  // Whether a stored password line was written as a hash (older files hold the password itself).
  static bool IsPasswordHash(std::string_view Stored);
  // Whether Typed is the password that Stored holds, hashed or (in an older file) as it is.
  static bool PasswordMatches(const std::string& Stored, const std::string& Typed);
  // Whether a new user name may be registered: blanks, digits, Latin letters, "_" and the
  // letters of the Windows Cyrillic code page only.
  static bool IsValidNameChars(std::string_view Name);

  // --- components ----------------------------------------------------------------------------
  platform::Label* Label1 = nullptr;
  platform::ComboBox* CBUserName = nullptr;
  platform::Label* Label2 = nullptr;
  platform::Edit* EditPassWord = nullptr;
  platform::Button* ButtonLogIn = nullptr;
  platform::Button* ButtonNewUser = nullptr;
  platform::Button* ButtonExit = nullptr;
  platform::Panel* Panel1 = nullptr;
  platform::Label* Label3 = nullptr;
  platform::Edit* EditNewUserName = nullptr;
  platform::Label* Label4 = nullptr;
  platform::Edit* EditNewPassWord = nullptr;
  platform::Label* Label5 = nullptr;
  platform::Edit* EditConfirmParol = nullptr;
  platform::Button* ButtonRegister = nullptr;
  platform::Button* ButtonCansel = nullptr;

  // --- state ---------------------------------------------------------------------------------
  // Users[i]'s password line is Passwords[i].
  std::vector<std::string> Users;
  std::vector<std::string> Passwords;
  std::string UserFileName;
  // Closing is allowed when 1.
  int Tag = 0;
  // Set when the user file could not be read whole; it is then never written.
  bool UserFileDamaged = false;
  // The name being registered, while SaveUsers writes it: another copy of the program may have
  // registered the same name since the file was read.
  std::string RegisteringUser;

 private:
  void CreateComponents();
  void SetCaptions();
  void Refuse(const std::string& Text) const;
  // Whether the user file may be written; shows why not when it may not.
  bool UserFileWritable() const;

  std::unique_ptr<platform::Form> form_;
};

// The one login form; null before start-up creates it and after it is gone.
extern TFormLogIn* FormLogIn;
