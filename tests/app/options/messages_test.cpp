// What message boxes share: the form in which they show paths.
#include "app/options/messages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "course_fixture.h"
#include "platform/files/textcodec.h"

namespace {

using Messages = CourseFixture;
namespace fs = std::filesystem;

// "Уроки", as the course data and the messages hold it.
constexpr char kLessonsCp1251[] = "\xD3\xF0\xEE\xEA\xE8";

// DisplayPath turns the program's backslash path into the native form. Each part that exists on
// disk takes its on-disk spelling, and the remaining parts are kept as written.
TEST_F(Messages, PathsAreShownAsTheSystemWritesThemWithTheSpellingOnDisk) {
  const std::string lessons = platform::Cp1251ToUtf8(kLessonsCp1251);
  fs::create_directories(base_ + "/Course/" + lessons);
  std::ofstream(base_ + "/Course/Users.dat") << "x";
  const std::string course = Program(base_);
  struct Case {
    const char* what;
    std::string program_path;
    std::string shown_utf8;
  };
  // The "Gone" case shows that once a folder is missing, no later part is matched against the
  // disk, so COURSE keeps its letter case.
  const Case cases[] = {
      {"a file", course + "\\Course\\Users.dat", base_ + "/Course/Users.dat"},
      {"a folder keeps its closing separator", course + "\\Course\\", base_ + "/Course/"},
      {"a file that is not there yet", course + "\\Course\\stat.ini", base_ + "/Course/stat.ini"},
      {"letter case of the course data", course + "\\COURSE\\users.DAT", base_ + "/Course/Users.dat"},
      {"a missing file in a folder named in another case", course + "\\course\\new.dat", base_ + "/Course/new.dat"},
      {"a Cyrillic folder", course + "\\Course\\" + kLessonsCp1251 + "\\a.htm",
       base_ + "/Course/" + lessons + "/a.htm"},
      {"nothing below a missing folder is matched", course + "\\Gone\\COURSE\\x", base_ + "/Gone/COURSE/x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string shown = DisplayPath(c.program_path);
    // Messages are Windows-1251 text like the rest of the program's strings.
    EXPECT_EQ(shown, platform::Utf8ToCp1251(c.shown_utf8));
    // No backslash may survive in a shown path, even for a folder with a closing separator.
    EXPECT_EQ(shown.find('\\'), std::string::npos);
  }
}

}  // namespace
