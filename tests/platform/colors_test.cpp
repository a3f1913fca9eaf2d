/*
 * Checks that colour names map to colour numbers, that system colours resolve to plain RGB
 * numbers, and that the process-wide screen can be swapped.
 */
#include "platform/gui/colors.h"

#include <gtest/gtest.h>

#include "platform/gui/screen.h"

using namespace platform;

TEST(Colors, NamesIgnoreLetterCase) {
  struct Case {
    const char* name;
    std::optional<Color> color;
  };
  // A name matches only with the "cl" prefix and nothing around it, in any letter case; system
  // colours carry 0xFF in the top byte.
  const Case cases[] = {
      {"clBlack", 0x000000},    {"CLRED", 0x0000FF},          {"clblue", 0xFF0000},      {"clSkyBlue", 0xF0CAA6},
      {"clMedGray", 0xA4A0A0},  {"clNone", 0x1FFFFFFF},       {"clDefault", 0x20000000}, {"clBtnFace", 0xFF00000F},
      {"clWindow", 0xFF000005}, {"cl3DDkShadow", 0xFF000015}, {"clMenuBar", 0xFF00001E}, {"Black", std::nullopt},
      {"", std::nullopt},       {"clBlack ", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(IdentToColor(c.name), c.color) << c.name;
}

TEST(Colors, SystemColorsMapToPlainColors) {
  EXPECT_EQ(ColorToRGB(*IdentToColor("clWindow")), 0xFFFFFFu);
  EXPECT_EQ(ColorToRGB(clWindowText), 0x000000u);
  EXPECT_EQ(ColorToRGB(*IdentToColor("clBtnFace")), 0xF0F0F0u);
  EXPECT_EQ(ColorToRGB(0x123456), 0x123456u);
  // A system colour with no entry resolves to black.
  EXPECT_EQ(ColorToRGB(0xFF0000FF), 0x000000u);  // no such system colour
}

TEST(Screen, AFixedScreenAnswersUntilTheGuiInstallsOne) {
  EXPECT_EQ(CurrentScreen().PixelsPerInch(), 96);
  SetScreen(std::make_shared<FixedScreen>(120));
  EXPECT_EQ(CurrentScreen().PixelsPerInch(), 120);
  // Puts back a default fixed screen, so later tests again see 96 pixels an inch.
  SetScreen(std::make_shared<FixedScreen>());
}
