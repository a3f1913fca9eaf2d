// GuiBackend, Gui, SetGui: the installed backend, its message loop and the handling of escaped
// errors.
#include "platform/gui/gui.h"

#include "platform/files/exception.h"
#include "platform/gui/messagebox.h"

namespace platform {
namespace {

std::shared_ptr<GuiBackend>& Installed() {
  static std::shared_ptr<GuiBackend> backend;
  return backend;
}

}  // namespace

GuiBackend::~GuiBackend() = default;

std::unique_ptr<Form> GuiBackend::CreateForm(std::string name) { return MakeForm(std::move(name)); }

std::unique_ptr<Timer> GuiBackend::CreateTimer() { return MakeTimer(); }

void GuiBackend::Run() {
  if (terminated_) return;
  if (main_form_ != nullptr) main_form_->Show();
  RunLoop();
}

void GuiBackend::Terminate() {
  terminated_ = true;
  TerminateRequested();
}

void GuiBackend::RequestQuit() {
  quit_requested_ = true;
  Form* main = main_form_;
  if (main != nullptr && main->Visible()) Dispatch([main] { main->Close(); });
  // Asked to end, the program ends even when the window would stay.
  Terminate();
}

void GuiBackend::ForgetForm(const Form* form) {
  if (main_form_ == form) main_form_ = nullptr;
  if (active_form_ == form) active_form_ = nullptr;
}

void GuiBackend::FormActivated(Form* form, bool active) {
  if (active) {
    active_form_ = form;
  } else if (active_form_ == form) {
    active_form_ = nullptr;
  }
}

void GuiBackend::Dispatch(const std::function<void()>& handler) noexcept {
  try {
    handler();
  } catch (const std::exception& error) {
    HandleException(error);
  } catch (...) {
    HandleException(Exception("Unknown error"));
  }
}

void GuiBackend::HandleException(const std::exception& error) noexcept {
  // The reporter itself may fail (a full disk, say); its own error is then shown plainly, as
  // nothing may escape into the native event loop.
  try {
    if (exception_handler_) {
      exception_handler_(error);
      return;
    }
    Dialogs().Show(error.what(), "Error", MessageButtons::Ok, MessageIcon::Error);
  } catch (const std::exception& reporter_error) {
    try {
      Dialogs().Show(reporter_error.what(), "Error", MessageButtons::Ok, MessageIcon::Error);
    } catch (...) {}
  } catch (...) {}
}

GuiBackend& Gui() {
  if (!Installed()) throw Exception("No GUI backend is installed");
  return *Installed();
}

void SetGui(std::shared_ptr<GuiBackend> backend) { Installed() = std::move(backend); }

}  // namespace platform
