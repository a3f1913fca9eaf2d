/*
 * Tests RegistryStore, which keeps string values under key paths in a file inside a settings
 * folder. Key and value names match in any letter case, either separator works, and a leading or
 * trailing one is ignored. DefaultFolder is derived from XDG_CONFIG_HOME when that variable holds
 * an absolute path.
 */
#include "platform/files/registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/files/exception.h"
#include "platform/files/pathmap.h"

#include "scratch_folder.h"

using platform::RegistryStore;
namespace fs = std::filesystem;

namespace {

class Registry : public ::testing::Test {
 protected:
  testutil::ScratchFolder scratch_;
  std::string base_ = scratch_.Path();
};

}  // namespace

TEST_F(Registry, ValuesLiveInTheUsersConfigFolder) {
  // Nothing exists yet, so the key and the value both read as absent.
  RegistryStore store(platform::FromNativePath(base_) + "\\config\\rusqor");
  EXPECT_FALSE(store.KeyExists("\\Software\\Course"));
  EXPECT_FALSE(store.ReadString("\\Software\\Course", "WorkDir").has_value());

  store.WriteString("\\Software\\Course", "WorkDir", "\\home\\u\\work\\");
  struct stat info {};
  // The first write makes the settings folder, with access for its owner only.
  ASSERT_EQ(::stat((base_ + "/config/rusqor").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  // A second store on the same folder, given with a trailing backslash, reads what the first one
  // wrote.
  RegistryStore again(platform::FromNativePath(base_) + "\\config\\rusqor\\");
  EXPECT_TRUE(again.KeyExists("Software\\Course\\"));
  EXPECT_TRUE(again.KeyExists("software/COURSE"));
  EXPECT_EQ(again.ReadString("SOFTWARE\\course", "workdir"), "\\home\\u\\work\\");
  EXPECT_FALSE(again.ReadString("Software\\Course", "Other").has_value());
  // Only the whole key path counts; its parent "Software" is not a key.
  EXPECT_FALSE(again.KeyExists("Software"));
  EXPECT_FALSE(again.KeyExists(""));

  // An empty value is stored as present and empty, not absent, and the other store reads it from
  // the shared file.
  again.WriteString("Software\\Course", "WorkDir", "");
  EXPECT_EQ(store.ReadString("Software\\Course", "WorkDir"), "");
}

// A settings folder that cannot be made (a file stands in its way) is named as the system names
// it, where a user or support staff looks for it.
TEST_F(Registry, AFolderThatCannotBeMadeIsNamedAsTheSystemDoes) {
  std::ofstream(base_ + "/blocked") << "a file, not a folder";
  RegistryStore store(platform::FromNativePath(base_) + "\\blocked\\rusqor");
  try {
    store.WriteString("Software\\Course", "WorkDir", "x");
    ADD_FAILURE() << "the write reported success";
  } catch (const Exception& error) {
    // The message gives the native path with the settings file's name, then ": " and a reason.
    EXPECT_EQ(error.Message().rfind("Unable to write to " + base_ + "/blocked/rusqor/registry.ini: ", 0), 0u)
        << error.Message();
  }
}

TEST(RegistryFolder, FollowsXdgConfigHome) {
  const char* saved = std::getenv("XDG_CONFIG_HOME");
  // The value is copied because setenv may invalidate the pointer getenv returned.
  const std::string keep = saved ? saved : "";
  ::setenv("XDG_CONFIG_HOME", "/somewhere/conf", 1);
  EXPECT_EQ(RegistryStore::DefaultFolder(), "\\somewhere\\conf\\rusqor\\");
  ::setenv("XDG_CONFIG_HOME", "relative", 1);  // not absolute: ignored
  // A relative value is ignored, and the folder falls back to ".config" in the home folder.
  EXPECT_NE(RegistryStore::DefaultFolder().find("\\.config\\rusqor\\"), std::string::npos);
  if (saved) {
    ::setenv("XDG_CONFIG_HOME", keep.c_str(), 1);
  } else {
    ::unsetenv("XDG_CONFIG_HOME");
  }
}
