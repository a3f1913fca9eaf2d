/*
 * Tests the console window on a headless GUI. Each AddLine prefixes the test clock's tick count
 * and colours the line in the caller's colour. The Clear button empties the text, and the window
 * has a fixed size and look. Each line is also written to a log file while RUSQOR_CONSOLE_LOG
 * names one.
 */
#include "app/windows/console_window.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/gui/gui.h"
#include "platform/headless/headlessgui.h"
#include "scratch_folder.h"

namespace {

class Console : public ::testing::Test {
 protected:
  void SetUp() override {
    gui_ = std::make_shared<platform::HeadlessGui>();
    // The GUI is installed before the console is made, and TearDown destroys the console before
    // uninstalling it.
    platform::SetGui(gui_);
    console_ = std::make_unique<TFormConsole>();
  }
  void TearDown() override {
    console_.reset();
    platform::SetGui(nullptr);
  }
  std::shared_ptr<platform::HeadlessGui> gui_;
  std::unique_ptr<TFormConsole> console_;
};

}  // namespace

TEST_F(Console, LinesCarryTheTickCountAndTheCallersColour) {
  gui_->TestClock().Advance(4294967295u);  // the largest tick count, written unsigned
  console_->AddLine("Test: com_replaymodel", kConsoleWhite);
  // The tick count is 32 bits, so 4294967295 + 1501 = 4294968796, and subtracting 2^32
  // (4294967296) gives 1500.
  gui_->TestClock().Advance(1501);
  console_->AddLine("Error: PlayWaveFilePos>>EMCIDeviceError", kConsoleRed);
  const auto& lines = console_->RichEdit1().Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text, "4294967295> Test: com_replaymodel");
  EXPECT_EQ(lines[0].color, platform::RgbColor(255, 255, 255));
  EXPECT_EQ(lines[1].text, "1500> Error: PlayWaveFilePos>>EMCIDeviceError");  // the count wrapped
  EXPECT_EQ(lines[1].color, platform::RgbColor(255, 0, 0));
}

TEST_F(Console, ItCollectsWhileHiddenAndClearEmptiesIt) {
  platform::Form& window = console_->Window();
  EXPECT_FALSE(window.Visible());
  console_->AddLine("one", kConsoleWhite);
  console_->AddLine("two", kConsoleWhite);
  EXPECT_EQ(console_->RichEdit1().Lines().size(), 2u);
  // The Clear button is found by its control name, Button1, and clicking it empties the hidden
  // window's text.
  auto* clear = dynamic_cast<platform::Button*>(window.FindControl("Button1"));
  ASSERT_NE(clear, nullptr);
  EXPECT_EQ(clear->Caption(), "Clear");
  clear->Click();
  EXPECT_TRUE(console_->RichEdit1().Lines().empty());
}

TEST_F(Console, TheWindowIsAStayOnTopToolWindowInTheConsoleColours) {
  platform::Form& window = console_->Window();
  EXPECT_EQ(window.Caption(), "Console");
  EXPECT_TRUE(window.StayOnTop());
  EXPECT_EQ(window.GetBorderStyle(), platform::BorderStyle::SizeableToolWindow);
  EXPECT_EQ(window.Width(), 477);
  EXPECT_EQ(window.Height(), 387);
  const platform::RichConsole& text = console_->RichEdit1();
  EXPECT_EQ(text.GetColor(), 6702148u);
  EXPECT_EQ(text.Font(), (platform::ControlFont{"Tahoma", 13, platform::RgbColor(255, 255, 255)}));
  // The text fills what the button panel leaves.
  EXPECT_EQ(text.Height(), 387 - 31);
}

TEST_F(Console, LinesAreAlsoWrittenToTheFileNamedInTheEnvironment) {
  const testutil::ScratchFolder scratch;
  const std::string log = scratch.File("console.log");
  ::setenv("RUSQOR_CONSOLE_LOG", log.c_str(), 1);
  gui_->TestClock().Advance(7);
  console_->AddLine("Test: \xD2\xE5\xF1\xF2", kConsoleWhite);  // Cyrillic "Test" in the 8-bit code page
  ::unsetenv("RUSQOR_CONSOLE_LOG");
  // The variable is read at each AddLine, not only when the console is made, so this line is not
  // logged once it is unset.
  console_->AddLine("not logged", kConsoleWhite);
  std::ifstream file(log);
  std::stringstream text;
  text << file.rdbuf();
  // The file holds only the first line, newline-terminated and re-encoded, so its bytes differ
  // from the ones passed to AddLine.
  EXPECT_EQ(text.str(), "7> Test: \xD0\xA2\xD0\xB5\xD1\x81\xD1\x82\n");
}
