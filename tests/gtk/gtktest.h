#pragma once
// Helpers of the desktop backend's tests: waiting on the main loop, and a scratch folder.
#include <gtk/gtk.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/gui/gui.h"

namespace gtktest {

// Runs the main loop until the condition holds; false when it did not within the time.
bool WaitFor(const std::function<bool()>& condition, int timeout_ms = 10000);
// Runs the main loop for a while: only to show that nothing more arrives (an event that must not
// come); to wait for something that must come, use WaitFor.
void Pump(int milliseconds);
// A folder of this test run, removed at the end.
const std::filesystem::path& Scratch();
void WriteFile(const std::filesystem::path& path, const std::string& content);
// The desktop backend that the tests share; a test that installs one of its own puts it back.
std::shared_ptr<platform::GuiBackend> SharedGui();

}  // namespace gtktest
