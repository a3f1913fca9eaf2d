// The desktop backend's tests run under Xvfb (xvfb-run -a, the server started with -noreset) with their caches and web
// data in a scratch folder of their own.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iostream>

#include "gtktest.h"
#include "platform/files/exception.h"
#include "platform/gui/gui.h"
#include "scratch_folder.h"

namespace gtktest {
namespace {
std::filesystem::path scratch;
std::shared_ptr<platform::GuiBackend> shared_gui;
}  // namespace

std::shared_ptr<platform::GuiBackend> SharedGui() { return shared_gui; }

// The main loop runs until the condition holds, woken by each event it dispatches; a timer source
// of its own wakes it at the time-out, so a condition that never comes still ends the wait.
bool WaitFor(const std::function<bool()>& condition, int timeout_ms) {
  bool timed_out = false;
  const guint guard = g_timeout_add(
      static_cast<guint>(std::max(timeout_ms, 0)),
      [](gpointer flag) {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &timed_out);
  while (!condition()) {
    if (timed_out) return false;
    g_main_context_iteration(nullptr, TRUE);
  }
  if (!timed_out) g_source_remove(guard);
  return true;
}

void Pump(int milliseconds) {
  bool passed = false;
  g_timeout_add(
      static_cast<guint>(std::max(milliseconds, 0)),
      [](gpointer flag) {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &passed);
  while (!passed) g_main_context_iteration(nullptr, TRUE);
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
