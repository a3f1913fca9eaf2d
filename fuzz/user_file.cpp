// Fuzzes the reading of the user file "Users.dat": its lines are decoded into names and
// passwords as the login form reads them. A line that is no block is refused with the user
// file's own error, keeping the pairs before it; a name or password that decodes is written as a
// new block that decodes to the same text. Anything else is a finding.
#include <cstdint>
#include <string>
#include <vector>

#include "app/windows/login_form.h"
#include "fuzz/fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The file's lines, ended by CR, LF or both.
  std::vector<std::string> lines(1);
  for (std::size_t i = 0; i < size; ++i) {
    const char c = static_cast<char>(data[i]);
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < size && data[i + 1] == '\n') ++i;
      lines.emplace_back();
    } else {
      lines.back() += c;
    }
  }
  std::vector<std::string> names, secrets;
  try {
    TFormLogIn::DecodeUserPairs(lines, names, secrets);
  } catch (const EUserFileError&) {}
  fuzzfile::Check(names.size() == secrets.size() && names.size() <= lines.size() / 2);
  for (const std::vector<std::string>* texts : {&names, &secrets}) {
    for (const std::string& text : *texts) {
      std::string line, again;
      TFormLogIn::EncodeLine(text, line);
      TFormLogIn::DecodeLine(line, again);
      fuzzfile::Check(again == text);
    }
  }
  return 0;
}
