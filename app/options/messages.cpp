// ApplicationTitle, DisplayPath: the message boxes' title and the paths they show.
#include "app/options/messages.h"

#include "app/options/options.h"
#include "platform/files/pathmap.h"
#include "platform/files/sysinfo.h"
#include "platform/files/textcodec.h"

std::string ApplicationTitle() {
  const std::string program = PhonVar.ProgramFileName.empty() ? platform::ProgramFilePath() : PhonVar.ProgramFileName;
  return platform::ChangeFileExt(platform::ExtractFileName(program), "");
}

std::string DisplayPath(std::string_view ProgramPath) {
  return platform::Utf8ToCp1251(platform::ToNativePath(ProgramPath));
}
