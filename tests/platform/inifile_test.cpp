#include "platform/files/inifile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/files/exception.h"
#include "platform/files/filelock.h"
#include "platform/files/pathmap.h"
#include "platform/files/textcodec.h"

#include "scratch_folder.h"

using platform::IniFile;
namespace fs = std::filesystem;

namespace {

class Ini : public ::testing::Test {
 protected:
  void Put(const std::string& content) const { std::ofstream(native_, std::ios::binary) << content; }
  std::string Content() const {
    std::ifstream file(native_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  // Files beside the lock file that writes leave for the next writer.
  std::size_t FilesInFolder() const {
    std::size_t count = 0;
    for (const auto& entry : fs::directory_iterator(folder_)) count += entry.path().filename() != "stat.ini.lock";
    return count;
  }
  // Objects that tell by `clock_` when the file's stamp has settled: it stands still unless a test
  // moves it, so a file written in the test is read anew on every call until then.
  IniFile File() const { return IniFile(platform::FromNativePath(native_), clock_); }

  platform::ManualClock clock_;

  testutil::ScratchFolder scratch_;
  std::string folder_ = scratch_.Path();
  std::string native_ = folder_ + "/stat.ini";
};

}  // namespace

TEST_F(Ini, ReadsWithOddCaseBlankLinesAndDuplicates) {
  Put("; a comment\r\n"
      "orphan=before any section\r\n"
      "\r\n"
      "  [ Common ]  \r\n"
      "Count = 12 \r\n"
      "\r\n"
      "name=first\r\n"
      "NAME=second\r\n"
      "quoted=\"  padded  \"\r\n"
      "single='x'\r\n"
      "lonely quote=\"x\r\n"
      "hex=$1F\r\n"
      "bad=12a\r\n"
      "empty=\r\n"
      "[Second]\r\n"
      "name=other\r\n"
      "[common]\r\n"
      "late=hidden by the first section\r\n");
  const IniFile ini = File();
  const struct {
    const char* section;
    const char* key;
    const char* expected;
  } reads[] = {
      {"COMMON", "count", "12"},        {"common", "Name", "first"},        {"Common", "quoted", "  padded  "},
      {"Common", "single", "x"},        {"Common", "lonely quote", "\"x"},  {"Common", "empty", ""},
      {"second", "NAME", "other"},      {"Common", "late", "(default)"},    {"Common", "orphan", "(default)"},
      {"Missing", "name", "(default)"}, {"Common", "missing", "(default)"},
  };
  for (const auto& r : reads) EXPECT_EQ(ini.ReadString(r.section, r.key, "(default)"), r.expected) << r.key;
  EXPECT_EQ(ini.ReadInteger("Common", "Count", -1), 12);
  EXPECT_EQ(ini.ReadInteger("Common", "hex", -1), 31);
  EXPECT_EQ(ini.ReadInteger("Common", "bad", -1), -1);
  EXPECT_EQ(ini.ReadInteger("Common", "empty", 5), 5);
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Common", "Second"}));
  EXPECT_EQ(ini.ReadSection("COMMON").size(), 9u);  // duplicates listed as they stand
  // Read whole at once: the values as ReadString gives them, duplicates as they stand.
  using Values = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(ini.ReadSectionValues("common"), (Values{{"Count", "12"},
                                                     {"name", "first"},
                                                     {"NAME", "second"},
                                                     {"quoted", "  padded  "},
                                                     {"single", "x"},
                                                     {"lonely quote", "\"x"},
                                                     {"hex", "$1F"},
                                                     {"bad", "12a"},
                                                     {"empty", ""}}));
  EXPECT_TRUE(ini.ReadSectionValues("Missing").empty());
  EXPECT_TRUE(ini.SectionExists("second"));
  EXPECT_TRUE(ini.ValueExists("Common", "EMPTY"));
  EXPECT_FALSE(ini.ValueExists("Common", "orphan"));
}

TEST_F(Ini, SectionsComeInFileOrder) {
  Put("[Zeta]\na=1\n[Alpha]\n[Mid]\nb=2\n[ALPHA]\n");
  EXPECT_EQ(File().ReadSections(), (std::vector<std::string>{"Zeta", "Alpha", "Mid"}));
}

TEST_F(Ini, ReadsAreCutTo2047Characters) {
  const std::string longer(3000, 'v');
  Put("[S]\nk=" + longer + "\n");
  EXPECT_EQ(File().ReadString("S", "k", ""), longer.substr(0, 2047));
  EXPECT_EQ(File().ReadSectionValues("S").front().second, longer.substr(0, 2047));
}

TEST_F(Ini, AbsentFileReadsDefaults) {
  const IniFile ini = File();
  EXPECT_EQ(ini.ReadString("S", "k", "d"), "d");
  EXPECT_TRUE(ini.ReadSections().empty());
}

TEST_F(Ini, WritesCreateFileSectionAndKey) {
  IniFile ini = File();
  ini.WriteString("Grammatics", "UNIT1\\EX1", "Y,N");
  EXPECT_EQ(Content(), "[Grammatics]\r\nUNIT1\\EX1=Y,N\r\n");
  ini.WriteString("grammatics", "UNIT1\\EX2", "S");
  ini.WriteString("AudiEx1", "UNIT1\\EX1", "3");
  ini.WriteString("GRAMMATICS", "unit1\\ex1", "Y,Y");
  EXPECT_EQ(Content(), "[Grammatics]\r\nUNIT1\\EX1=Y,Y\r\nUNIT1\\EX2=S\r\n[AudiEx1]\r\nUNIT1\\EX1=3\r\n");
  ini.WriteInteger("AudiEx1", "n", -4);
  EXPECT_EQ(ini.ReadInteger("audiex1", "N", 0), -4);
}

TEST_F(Ini, WritesKeepEveryOtherLineAsItWas) {
  Put("; kept\n[A]\nx = 1\n\n[B]\ny=2");  // LF endings, blank line, no final line end
  IniFile ini = File();
  ini.WriteString("A", "z", "3");
  ini.WriteString("B", "w", "4");
  ini.WriteString("a", "X", "9");
  EXPECT_EQ(Content(), "; kept\n[A]\nx=9\nz=3\n\n[B]\ny=2\nw=4\n");
}

TEST_F(Ini, NonAsciiKeysAndValuesRoundTrip) {
  IniFile ini = File();
  // Windows-1251 "УРОК\упр" written, then read with other letter cases: "урок\УПР".
  ini.WriteString("Phon", "\xD3\xD0\xCE\xCA\\\xF3\xEF\xF0", "##Count~1_\xE0~5_");
  EXPECT_EQ(ini.ReadString("PHON", "\xF3\xF0\xEE\xEA\\\xD3\xCF\xD0", ""), "##Count~1_\xE0~5_");
  ini.WriteString("phon", "\xF3\xF0\xEE\xEA\\\xD3\xCF\xD0", "2");
  EXPECT_EQ(ini.ReadSection("Phon").size(), 1u);
}

TEST_F(Ini, ValuesThatReadingWouldChangeAreQuoted) {
  IniFile ini = File();
  for (const std::string value : {" lead", "trail ", "\"q\"", "'s'", "\"", "in\"side"}) {
    ini.WriteString("S", "k", value);
    EXPECT_EQ(ini.ReadString("S", "k", "?"), value);
  }
  ini.WriteString("S", "plain", "Y,N");
  EXPECT_NE(Content().find("plain=Y,N\r\n"), std::string::npos);
}

TEST_F(Ini, NamesAndValuesThatCannotBeStoredAreRefused) {
  IniFile ini = File();
  ini.WriteString("S", "k", "ok");
  const std::string before = Content();
  EXPECT_THROW(ini.WriteString("S", "k", "two\r\nlines"), Exception);
  EXPECT_THROW(ini.WriteString("S", "a=b", "v"), Exception);
  EXPECT_THROW(ini.WriteString("S]x", "k", "v"), Exception);
  EXPECT_THROW(ini.WriteString("S", "", "v"), Exception);
  EXPECT_EQ(Content(), before);
}

// A value that copies of the program change in turn is read and replaced under the file's lock,
// so that no other writer comes between the read and the write.
TEST_F(Ini, AnUpdateChangesTheStoredValueUnderTheLock) {
  Put("[S]\r\nquoted=\" padded \"\r\nlong=" + std::string(3000, 'x') + "\r\n[T]\r\nk=1\r\n");
  IniFile ini = File();
  struct Case {
    const char* key;
    std::optional<std::string> current;
  };
  const Case cases[] = {
      {"quoted", " padded "},            // as ReadString reads it
      {"long", std::string(3000, 'x')},  // but whole, as it is written back
      {"absent", std::nullopt},          // a key the section lacks
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    bool changed = false;
    ini.UpdateString("S", c.key, [&](const std::optional<std::string>& current) {
      changed = true;
      EXPECT_EQ(current, c.current);
      EXPECT_THROW(platform::FileLock(native_, std::chrono::milliseconds(0)), platform::FileLockError)
          << "the value is changed without the file's lock";
      return current.value_or("") + "+";
    });
    EXPECT_TRUE(changed);
    EXPECT_EQ(ini.Find("S", c.key), (c.current.value_or("") + "+").substr(0, IniFile::kMaxValueLength));
  }
  EXPECT_EQ(ini.ReadString("T", "k", ""), "1");

  // A change that cannot be stored leaves the file as it was.
  const std::string before = Content();
  EXPECT_THROW(ini.UpdateString("T", "k", [](const std::optional<std::string>&) { return std::string("a\nb"); }),
               Exception);
  EXPECT_EQ(Content(), before);
}

TEST_F(Ini, AFailedWriteLeavesTheOldFileWhole) {
  Put("[S]\r\nk=old\r\n");
  const std::string before = Content();
  IniFile ini = File();
  // A file-size limit makes the write of the new file fail half-way.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  small.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  try {
    ini.WriteString("S", "k", std::string(500, 'n'));
    ADD_FAILURE() << "the write reported success";
  } catch (const Exception& error) {
    EXPECT_EQ(error.Message().rfind("Unable to write to " + native_, 0), 0u) << error.Message();
  }
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, SIG_DFL);
  EXPECT_EQ(Content(), before);
  EXPECT_EQ(FilesInFolder(), 1u);  // no half-written file left behind
}

TEST_F(Ini, WriteIntoAMissingFolderIsAnError) {
  IniFile ini(platform::FromNativePath(folder_) + "\\no\\stat.ini");
  EXPECT_THROW(ini.WriteString("S", "k", "v"), Exception);
}

// The message names the file as the system does, where a learner or support staff finds it, not
// in the program's own path form (a folder with a Cyrillic name in the course's encoding).
TEST_F(Ini, AFailedWriteNamesTheFileAsTheSystemDoes) {
  const std::string native_folder = folder_ + "/Курс";
  ASSERT_TRUE(fs::create_directory(native_folder));
  struct Case {
    const char* what;
    std::string native_file;
    std::string value;
  };
  const Case cases[] = {
      {"a folder that does not exist", native_folder + "/нет/stat.ini", "v"},
      {"a value that cannot be stored", native_folder + "/stat.ini", "two\nlines"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IniFile ini(platform::FromNativePath(c.native_file));
    try {
      ini.WriteString("S", "k", c.value);
      ADD_FAILURE() << "the write reported success";
    } catch (const Exception& error) {
      EXPECT_EQ(error.Message().rfind("Unable to write to " + platform::Utf8ToCp1251(c.native_file), 0), 0u)
          << platform::Cp1251ToUtf8(error.Message());
    }
  }
}

TEST_F(Ini, ReplacementKeepsThePermissions) {
  Put("[S]\nk=1\n");
  ::chmod(native_.c_str(), 0640);
  File().WriteString("S", "k", "2");
  struct stat info {};
  ::stat(native_.c_str(), &info);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  EXPECT_EQ(FilesInFolder(), 1u);
}

TEST_F(Ini, FoundInAnyLetterCase) {
  Put("[S]\nk=1\n");
  IniFile ini(platform::FromNativePath(folder_) + "\\STAT.INI");
  EXPECT_EQ(ini.ReadString("S", "k", ""), "1");
  ini.WriteString("S", "k", "2");
  EXPECT_EQ(Content(), "[S]\nk=2\n");
  EXPECT_EQ(FilesInFolder(), 1u);
}

// Something other than a readable file in the file's place: a named pipe without a writer (whose
// open would wait), a device that never ends, a folder, and a sparse file claiming gigabytes.
// Reads give the defaults at once, and a write is refused and leaves the thing as it was.
TEST_F(Ini, WhatIsNoReadableFileGivesDefaultsAndRefusesWrites) {
  const std::string pipe = folder_ + "/pipe.ini";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const std::string sub_folder = folder_ + "/folder.ini";
  ASSERT_TRUE(fs::create_directory(sub_folder));
  const std::string sparse = folder_ + "/sparse.ini";
  std::ofstream(sparse) << "[S]\nk=1\n";
  fs::resize_file(sparse, 6ull << 30);
  const std::string zero = folder_ + "/zero.ini";
  fs::create_symlink("/dev/zero", zero);
  for (const std::string& native : {pipe, sub_folder, sparse, zero}) {
    SCOPED_TRACE(native);
    IniFile ini(platform::FromNativePath(native));
    EXPECT_EQ(ini.ReadString("S", "k", "d"), "d");
    EXPECT_TRUE(ini.ReadSections().empty());
    EXPECT_THROW(ini.WriteString("S", "k", "v"), Exception);
    EXPECT_FALSE(platform::ReadWholeFile(native).has_value());
  }
  EXPECT_TRUE(fs::is_fifo(pipe));
  EXPECT_TRUE(fs::is_directory(sub_folder));
  EXPECT_EQ(fs::file_size(sparse), 6ull << 30);
  EXPECT_TRUE(fs::is_symlink(zero));
}

// The largest file read whole is still read; one byte more is refused with its own reason.
TEST_F(Ini, ReadWholeFileTakesFilesUpToItsLimit) {
  Put("[S]\nk=1\n");
  fs::resize_file(native_, platform::kMaxWholeFileSize);
  const auto content = platform::ReadWholeFile(native_);
  ASSERT_TRUE(content.has_value());
  EXPECT_EQ(content->size(), platform::kMaxWholeFileSize);
  EXPECT_EQ(File().ReadString("S", "k", "d"), "1");
  fs::resize_file(native_, platform::kMaxWholeFileSize + 1);
  errno = 0;
  EXPECT_FALSE(platform::ReadWholeFile(native_).has_value());
  EXPECT_EQ(errno, EFBIG);
}

namespace {

struct stat StatusOf(const std::string& native) {
  struct stat status {};
  EXPECT_EQ(::stat(native.c_str(), &status), 0) << native;
  return status;
}

// Sets the file's times of access and change back to those of `earlier`.
void PutTimesBack(const std::string& native, const struct stat& earlier) {
  const timespec times[2] = {earlier.st_atim, earlier.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, native.c_str(), times, 0), 0);
}

// The clock `clock` set to where the file's stamp has settled: well past its last change, by more
// than any file system's step.
void SettleStamp(platform::ManualClock& clock, const std::string& native) {
  const struct stat status = StatusOf(native);
  clock.SetNow(std::chrono::system_clock::time_point(std::chrono::seconds(status.st_ctim.tv_sec + 10)));
}

// The clock `clock` set to the instant of the file's last change.
void StampJustMade(platform::ManualClock& clock, const std::string& native) {
  const struct stat status = StatusOf(native);
  clock.SetNow(std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
      std::chrono::seconds(status.st_ctim.tv_sec) + std::chrono::nanoseconds(status.st_ctim.tv_nsec))));
}

}  // namespace

// An object keeps what it parsed for its next reads, and yet sees every change made since: by
// another object, by another program writing into the file in place without changing its size or
// its time of modification, by a new file put in its place, and the file's removal. Each change
// comes at once after the object's read, when its clock stands at the file's last change, and again
// once the clock says the file's stamp has settled, so that the object keeps what it parsed.
TEST_F(Ini, AnObjectSeesEveryChangeMadeSinceItsLastRead) {
  const std::string before = "[S]\r\nkey=old\r\n[T]\r\nk=1\r\n";
  const std::string after = "[S]\r\nkey=new\r\n[T]\r\nk=1\r\n";
  // Whether the system gave the file a new time of change (ctime) for the change in place.
  bool restamped = true;
  const struct {
    const char* change;
    std::function<void()> make;
    const char* expected;
  } changes[] = {
      {"another object", [&] { File().WriteString("S", "key", "new"); }, "new"},
      {"in place",
       [&] {
         const struct stat earlier = StatusOf(native_);
         const int fd = ::open(native_.c_str(), O_WRONLY);
         ASSERT_GE(fd, 0);
         ASSERT_EQ(::pwrite(fd, after.data(), after.size(), 0), static_cast<ssize_t>(after.size()));
         ::close(fd);
         PutTimesBack(native_, earlier);
         const struct stat now = StatusOf(native_);
         ASSERT_EQ(now.st_size, earlier.st_size);
         restamped = now.st_ctim.tv_sec != earlier.st_ctim.tv_sec || now.st_ctim.tv_nsec != earlier.st_ctim.tv_nsec;
       },
       "new"},
      {"renamed over it",
       [&] {
         const struct stat earlier = StatusOf(native_);
         const std::string beside = native_ + ".new";
         std::ofstream(beside, std::ios::binary) << after;
         PutTimesBack(beside, earlier);
         ASSERT_EQ(::rename(beside.c_str(), native_.c_str()), 0);
       },
       "new"},
      {"deleted", [&] { fs::remove(native_); }, "(absent)"},
  };
  for (const bool settled : {false, true}) {
    for (const auto& c : changes) {
      SCOPED_TRACE(std::string(c.change) + (settled ? ", settled" : ", at once"));
      Put(before);
      if (settled)
        SettleStamp(clock_, native_);
      else
        StampJustMade(clock_, native_);
      const IniFile ini = File();
      ASSERT_EQ(ini.ReadString("S", "key", "(absent)"), "old");
      ASSERT_EQ(ini.ReadString("s", "KEY", "(absent)"), "old");
      restamped = true;
      c.make();
      // A system that stamps files from a coarse clock gives a change made in the same tick the
      // same time of change. Settled by the real clock, a later change falls in a later tick; the
      // manual clock here settles the stamp without the time passing, so such a change cannot be
      // told from none.
      if (settled && !restamped) continue;
      EXPECT_EQ(ini.ReadString("S", "key", "(absent)"), c.expected);
      const bool present = std::string(c.expected) != "(absent)";
      EXPECT_EQ(ini.SectionExists("T"), present);
      EXPECT_EQ(ini.ReadSections().size(), present ? 2u : 0u);
      EXPECT_EQ(ini.ReadInteger("T", "k", -1), present ? 1 : -1);
    }
  }
}

// A write through the object itself is read back by it at once, whatever its clock.
TEST_F(Ini, AnObjectReadsItsOwnWritesBack) {
  Put("[S]\nkey=old\n");
  SettleStamp(clock_, native_);
  IniFile ini = File();
  ASSERT_EQ(ini.ReadString("S", "key", ""), "old");
  ini.WriteString("S", "key", "new");
  EXPECT_EQ(ini.ReadString("S", "key", ""), "new");
  ini.UpdateString("S", "other", [](const std::optional<std::string>&) { return std::string("added"); });
  EXPECT_EQ(ini.ReadSection("S"), (std::vector<std::string>{"key", "other"}));
}

// One const object read from several threads while another object keeps changing the file: every
// read gives one of the values the file held.
TEST_F(Ini, AnObjectIsReadFromSeveralThreadsAtOnce) {
  Put("[S]\nkey=0\n");
  SettleStamp(clock_, native_);
  const IniFile shared = File();
  std::vector<std::thread> readers;
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0};
  for (int t = 0; t < 2; ++t) {
    readers.emplace_back([&] {
      while (!stop) {
        const std::string value = shared.ReadString("S", "key", "");
        if (value != "0" && value != "1") ++wrong;
        if (shared.ReadSections() != std::vector<std::string>{"S"}) ++wrong;
      }
    });
  }
  IniFile writer = File();
  for (int i = 0; i < 200; ++i) writer.WriteString("S", "key", i % 2 == 0 ? "1" : "0");
  stop = true;
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(wrong, 0);
}
