// The desktop backend's tests run under Xvfb (xvfb-run -a) with their caches and web data in a
// scratch folder of their own.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <fstream>
#include <iostream>

#include "gtktest.h"
#include "platform/files/exception.h"
#include "platform/gui/gui.h"
#include "scratch_folder.h"
#include "wait_until.h"

namespace gtktest {
namespace {
std::filesystem::path scratch;
std::shared_ptr<platform::GuiBackend> shared_gui;
}  // namespace

std::shared_ptr<platform::GuiBackend> SharedGui() { return shared_gui; }

bool WaitFor(const std::function<bool()>& condition, int timeout_ms) {
  return testutil::WaitUntil(condition, std::chrono::milliseconds(timeout_ms), [] {
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  });
}

void Pump(int milliseconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  WaitFor([&] { return std::chrono::steady_clock::now() > deadline; }, milliseconds + 1000);
}

const std::filesystem::path& Scratch() { return scratch; }

void WriteFile(const std::filesystem::path& path, const std::string& content) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

}  // namespace gtktest

int main(int argc, char** argv) {
  const testutil::ScratchFolder folder;
  if (folder.Path().empty()) return 2;
  gtktest::scratch = folder.Path();
  const std::string cache = (gtktest::scratch / "cache").string();
  const std::string data = (gtktest::scratch / "data").string();
  setenv("XDG_CACHE_HOME", cache.c_str(), 1);
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  ::testing::InitGoogleTest(&argc, argv);
  int result = 1;
  try {
    gtktest::shared_gui = platform::CreateDesktopGui(argc, argv);
    platform::SetGui(gtktest::shared_gui);
    result = RUN_ALL_TESTS();
    platform::SetGui(nullptr);
    gtktest::shared_gui.reset();
  } catch (const Exception& error) {
    std::cerr << error.what() << "\n";
  }
  return result;
}
