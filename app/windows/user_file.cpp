// TFormLogIn's user file: its scrambled blocks, reading and writing it, and the password hashes
// it holds.
#include <sodium.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "app/options/course_files.h"
#include "app/options/messages.h"
#include "app/options/options.h"
#include "app/windows/login_form.h"
#include "platform/files/atomicfile.h"
#include "platform/files/file_kind.h"
#include "platform/files/filelock.h"
#include "platform/files/pathmap.h"
#include "platform/files/textcodec.h"

namespace {

constexpr std::size_t kBlockSize = 105;
constexpr std::size_t kTextStart = 5;
constexpr std::uint8_t kTextEnd = '^';
constexpr std::string_view kHashPrefix = "$argon2id$";

void InitSodium() {
  if (sodium_init() < 0) throw Exception("The password library cannot be started");
}

std::vector<std::string> SplitFileLines(const std::string& content) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < content.size(); ++i) {
    const char c = content[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(std::move(line));
      line.clear();
      if (c == '\r' && i + 1 < content.size() && content[i + 1] == '\n') ++i;
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

}  // namespace

std::string TFormLogIn::BytesToHex(const std::vector<std::uint8_t>& Bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  hex.reserve(Bytes.size() * 2);
  for (const std::uint8_t byte : Bytes) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0x0F];
  }
  return hex;
}

std::vector<std::uint8_t> TFormLogIn::HexToBytes(std::string_view Hex) {
  const auto digit = [&](char c) -> std::uint8_t {
    if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
    if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
    throw EUserFileError("'" + std::string(Hex) + "' is not a valid hexadecimal line");
  };
  std::vector<std::uint8_t> bytes;
  bytes.reserve(Hex.size() / 2);
  for (std::size_t i = 0; i + 1 < Hex.size(); i += 2) {
    bytes.push_back(static_cast<std::uint8_t>(digit(Hex[i]) << 4 | digit(Hex[i + 1])));
  }
  return bytes;
}

void TFormLogIn::EncodeLine(const std::string& Text, std::string& Line) {
  InitSodium();
  std::vector<std::uint8_t> block(kBlockSize, kTextEnd);
  block[0] = static_cast<std::uint8_t>(1 + randombytes_uniform(4));
  for (std::size_t i = 1; i <= 4; ++i) block[i] = static_cast<std::uint8_t>(1 + randombytes_uniform(9));
  const std::uint8_t shift = block[block[0]];
  std::copy_n(Text.begin(), std::min(Text.size(), kBlockSize - kTextStart), block.begin() + kTextStart);
  for (std::size_t i = kTextStart; i < kBlockSize; ++i) block[i] = static_cast<std::uint8_t>(block[i] - shift);
  Line = BytesToHex(block);
}

void TFormLogIn::DecodeLine(const std::string& Line, std::string& Text) {
  const std::vector<std::uint8_t> block = HexToBytes(Line);
  if (block.size() < kBlockSize) throw EUserFileError("A line of the user file is too short");
  if (block[0] >= kBlockSize) throw EUserFileError("A line of the user file has no valid shift");
  const std::uint8_t shift = block[block[0]];
  std::string text;
  for (std::size_t i = kTextStart; i < kBlockSize; ++i) text += static_cast<char>(block[i] + shift);
  const std::size_t end = text.find(static_cast<char>(kTextEnd));
  Text = end == std::string::npos ? std::string() : text.substr(0, end);
}

// Pairs are taken whole, so that a damaged line never gives a user someone else's password; a
// line that does not decode raises EUserFileError, with the pairs before it taken.
void TFormLogIn::DecodeUserPairs(const std::vector<std::string>& Lines, std::vector<std::string>& Names,
                                 std::vector<std::string>& Secrets) {
  for (std::size_t i = 0; i + 1 < Lines.size(); i += 2) {
    std::string name, password;
    DecodeLine(Lines[i], name);
    DecodeLine(Lines[i + 1], password);
    Names.push_back(name);
    Secrets.push_back(password);
  }
}

void TFormLogIn::LoadUsers(const std::string& FileName) {
  SetCaptions();
  UserFileName = FileName;
  UserFileDamaged = false;
  std::string reason;
  // A named pipe, a device or a folder in the file's place, and a file far larger than any user
  // file, is refused as a damaged file is, without waiting for a writer or reading to no end: a
  // registration would otherwise replace it with a file of the new user alone.
  const std::string native = platform::ToNativePath(FileName);
  const std::optional<std::string> content = platform::ReadWholeFile(native);
  if (!content) {
    const int code = errno;
    if (code == ENOENT) return;
    const std::string kind = platform::NotAFileReason(native);
    reason = kind.empty() ? "The file cannot be read: " + std::string(std::strerror(code))
                          : "It is " + kind + ", not a file";
  } else {
    const std::vector<std::string> lines = SplitFileLines(*content);
    try {
      DecodeUserPairs(lines, Users, Passwords);
      if (lines.size() % 2 != 0) reason = "The last user has no password line";
    } catch (const EUserFileError& error) {
      reason = error.Message();
    }
    // The users read before a damaged line can still log in.
    for (const std::string& name : Users) CBUserName->AddItem(name);
  }
  if (reason.empty()) return;
  UserFileDamaged = true;
  Refuse("The user file cannot be read: " + DisplayPath(FileName) + "\r" + reason +
         "\rIt is kept as it is; new users cannot be registered until it is repaired.");
}

void TFormLogIn::SaveUsers() {
  // A course may name a temp folder inside itself: a link it put there in the user file's place
  // would have the accounts replace or make a file anywhere.
  if (!IsInsideFolder(UserFileName, PhonVar.TempPath("", true))) {
    throw Exception("Unable to write to " + DisplayPath(UserFileName) + ": a link leads it out of the temp folder");
  }
  // Another copy of the program may have changed the file since it was read here: the change is
  // made to the file as it is now, under its lock, so that no copy's registration is lost.
  // Users the file does not hold yet are added; a password only this copy has hashed replaces
  // the plain one; the file's other entries stay as they are.
  std::vector<std::string> users, passwords;
  auto merge = [&](const std::optional<std::string>& current) {
    users.clear();
    passwords.clear();
    if (current) DecodeUserPairs(SplitFileLines(*current), users, passwords);
    for (std::size_t i = 0; i < Users.size(); ++i) {
      const std::string upper = platform::UpperCase1251(Users[i]);
      // An older file may hold names that differ only in letter case: the user's own entry is
      // the one of the same spelling, so that a password never goes to the other one.
      auto found = std::find(users.begin(), users.end(), Users[i]);
      if (found == users.end()) {
        found = std::find_if(users.begin(), users.end(),
                             [&](const std::string& user) { return platform::UpperCase1251(user) == upper; });
      }
      if (found == users.end()) {
        users.push_back(Users[i]);
        passwords.push_back(Passwords[i]);
        continue;
      }
      std::string& stored = passwords[static_cast<std::size_t>(found - users.begin())];
      if (!RegisteringUser.empty() && platform::UpperCase1251(RegisteringUser) == upper) {
        if (stored != Passwords[i]) throw Exception(PhonVar.LabelUserExists);
      } else if (IsPasswordHash(Passwords[i]) && !IsPasswordHash(stored)) {
        stored = Passwords[i];
      }
    }
    std::string content;
    for (std::size_t i = 0; i < users.size(); ++i) {
      std::string line;
      EncodeLine(users[i], line);
      content += line + "\r\n";
      EncodeLine(passwords[i], line);
      content += line + "\r\n";
    }
    return content;
  };
  // A new file renamed over the old one: a failed write never leaves the learners without their
  // accounts.
  try {
    platform::UpdateFileContent(platform::ToNativePath(UserFileName), merge, 0600);
  } catch (const platform::FileReplaceError& error) {
    throw Exception("Unable to write to " + DisplayPath(UserFileName) + ": " + std::strerror(error.Code()));
  } catch (const platform::FileLockError& error) {
    throw Exception("Unable to write to " + DisplayPath(UserFileName) + ": " + error.Reason());
  }
  // What the file holds now, with what other copies added, in the file's order.
  Users = std::move(users);
  Passwords = std::move(passwords);
  CBUserName->ClearItems();
  for (const std::string& user : Users) CBUserName->AddItem(user);
}

std::string TFormLogIn::HashPassword(const std::string& Password) {
  InitSodium();
  std::array<char, crypto_pwhash_STRBYTES> hash{};
  if (crypto_pwhash_str(hash.data(), Password.data(), Password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
    throw Exception("Not enough memory to protect the password");
  }
  return hash.data();
}

bool TFormLogIn::IsPasswordHash(std::string_view Stored) { return Stored.starts_with(kHashPrefix); }

bool TFormLogIn::PasswordMatches(const std::string& Stored, const std::string& Typed) {
  if (!IsPasswordHash(Stored)) return Stored == Typed;
  InitSodium();
  return crypto_pwhash_str_verify(Stored.c_str(), Typed.data(), Typed.size()) == 0;
}
