// The main window's side of the popup window: placing and showing a page in it, and filling the
// mark pages when the popup's page asks for them.
#include "app/course/string_fields.h"
#include "app/main_window/command_table.h"
#include "app/main_window/main_window.h"
#include "app/options/course_folders.h"
#include "app/options/options.h"
#include "app/phonetics/phonetics_view.h"
#include "app/windows/popup_window.h"
#include "platform/files/strconv.h"
#include "platform/files/textcodec.h"

namespace {

std::int32_t RequestNumber(std::string_view request, int field) {
  return platform::TryStrToInt(Trim(ExtractField(request, ",", field))).value_or(0);
}

// A valuation still owed is made, and shown, before any marks are filled.
void SettleValuation(TPhonView& view) {
  if (!view.ValuationPending) return;
  view.Valuation();
  view.ShowPhonUser(true);
}

}  // namespace

void TForm1::ShowPopup(const std::string& Folder, const std::string& Request) {
  if (FormBlank == nullptr) return;
  const std::string path = PopupFilePath(Folder, Request);
  const std::int32_t left = RequestNumber(Request, 2);
  const std::int32_t top = RequestNumber(Request, 3);
  const std::int32_t width = RequestNumber(Request, 4);
  const std::int32_t height = RequestNumber(Request, 5);
  FormBlank->Navigate(path);
  platform::Form& window = FormBlank->Window();
  window.SetCaption(platform::Utf8ToCp1251(ExtractField(Request, ",", 6)));
  window.SetWindowState(platform::WindowState::Normal);
  window.SetTop(top);
  window.SetLeft(left);
  window.SetWidth(width);
  window.SetHeight(height);
  window.Show();
}

void TForm1::FillMarkPopup() {
  if (!View) return;
  SettleValuation(*View);
  View->FillMark();
}

void TForm1::FillMarkCommonPopup() {
  if (!View) return;
  SettleValuation(*View);
  View->FillMarkCommon();
}
