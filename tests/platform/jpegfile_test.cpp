// JPEG files: a picture written at quality 100 reads back close to what was drawn; bad input
// and unwritable files are errors that name the file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <vector>

#include "platform/files/exception.h"
#include "platform/files/pathmap.h"
#include "platform/pictures/jpegfile.h"
#include "scratch_folder.h"

TEST(JpegFile, APictureReadsBackAtItsSizeAndColours) {
  testutil::ScratchFolder folder;
  platform::RgbImage image{64, 48, {}};
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      // Left half red, right half blue: flat areas that JPEG keeps nearly exact.
      const bool left = x < 32;
      image.pixels.insert(image.pixels.end(), {std::uint8_t(left ? 250 : 0), 0, std::uint8_t(left ? 0 : 250)});
    }
  }
  const std::string path = platform::FromNativePath(folder.File("shot.jpg"));
  platform::WriteJpegFile(path, image, 100);
  const platform::RgbImage back = platform::ReadJpegFile(path);
  ASSERT_EQ(back.width, 64);
  ASSERT_EQ(back.height, 48);
  for (const auto& [x, y] : {std::pair{2, 2}, std::pair{60, 40}}) {
    const std::size_t at = (static_cast<std::size_t>(y) * 64 + x) * 3;
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(back.pixels[at + c], image.pixels[at + c], 3) << x << "," << y;
  }
}

TEST(JpegFile, BadPicturesAndFilesAreErrors) {
  testutil::ScratchFolder folder;
  const std::string path = platform::FromNativePath(folder.File("x.jpg"));
  EXPECT_THROW(platform::WriteJpegFile(path, platform::RgbImage{}, 100), Exception);
  EXPECT_THROW(platform::WriteJpegFile(path, platform::RgbImage{2, 2, {1, 2, 3}}, 100), Exception);
  EXPECT_THROW(platform::WriteJpegFile(platform::FromNativePath(folder.File("no/such/x.jpg")),
                                       platform::RgbImage{1, 1, {1, 2, 3}}, 100),
               Exception);
  std::ofstream(folder.File("text.jpg")) << "not a picture";
  EXPECT_THROW(platform::ReadJpegFile(platform::FromNativePath(folder.File("text.jpg"))), Exception);
}

// A picture takes the old file's place whole, never written into it: a reader, a kill or another
// copy writing its own picture at the same moment never meets half a picture. The old file is
// left to whoever still holds it (here a second name of it).
TEST(JpegFile, APictureReplacesTheOldFileWholeWithTheModeAskedFor) {
  testutil::ScratchFolder folder;
  const std::string path = platform::FromNativePath(folder.File("shot.jpg"));
  platform::WriteJpegFile(path, platform::RgbImage{4, 2, std::vector<std::uint8_t>(4 * 2 * 3, 100)}, 90, 0600);
  struct stat info {};
  ASSERT_EQ(::stat(folder.File("shot.jpg").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::link(folder.File("shot.jpg").c_str(), folder.File("held.jpg").c_str()), 0);
  platform::WriteJpegFile(path, platform::RgbImage{8, 6, std::vector<std::uint8_t>(8 * 6 * 3, 200)}, 90, 0600);
  EXPECT_EQ(platform::ReadJpegFile(path).width, 8);
  EXPECT_EQ(platform::ReadJpegFile(platform::FromNativePath(folder.File("held.jpg"))).width, 4)
      << "the old picture was written over in place";
}
