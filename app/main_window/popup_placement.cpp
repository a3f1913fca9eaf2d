// TForm1's side of the popup window (TFormBlank): placing and showing a page in it, and filling
// the mark pages when the popup's page asks for them.
#include <algorithm>
#include <cstdint>

#include "app/course/string_fields.h"
#include "app/main_window/command_table.h"
#include "app/main_window/main_window.h"
#include "app/options/course_files.h"
#include "app/options/options.h"
#include "app/phonetics/phonetics_view.h"
#include "app/windows/popup_window.h"
#include "platform/files/strconv.h"
#include "platform/files/textcodec.h"
#include "platform/gui/gui.h"

namespace {

std::int32_t RequestNumber(std::string_view request, int field) {
  return platform::TryStrToInt(Trim(ExtractField(request, ",", field))).value_or(0);
}

// Where the popup goes: a popup request may ask for any numbers, but the window stays on the screen's
// work area, no larger than it and wholly inside it, so that it can always be seen and closed. A
// screen that reports no size leaves the numbers as they are, but never a negative size.
platform::Rect PopupBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) {
  const platform::ScreenInfo screen = platform::Gui().Screen();
  platform::Rect area = screen.work_area;
  if (area.width <= 0 || area.height <= 0) area = {0, 0, screen.width, screen.height};
  if (area.width <= 0 || area.height <= 0) return {left, top, std::max(0, width), std::max(0, height)};
  platform::Rect bounds;
  bounds.width = std::clamp(width, 0, area.width);
  bounds.height = std::clamp(height, 0, area.height);
  // In 64 bits: a far position plus the area's own offset must not wrap around.
  auto place = [](std::int32_t wanted, int start, int extent, int size) {
    return static_cast<int>(std::clamp<std::int64_t>(wanted, start, std::int64_t{start} + extent - size));
  };
  bounds.left = place(left, area.left, area.width, bounds.width);
  bounds.top = place(top, area.top, area.height, bounds.height);
  return bounds;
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
  const platform::Rect bounds = PopupBounds(RequestNumber(Request, 2), RequestNumber(Request, 3),
                                            RequestNumber(Request, 4), RequestNumber(Request, 5));
  FormBlank->Navigate(path);
  platform::Form& window = FormBlank->Window();
  window.SetCaption(platform::Utf8ToCp1251(ExtractField(Request, ",", 6)));
  window.SetWindowState(platform::WindowState::Normal);
  window.SetTop(bounds.top);
  window.SetLeft(bounds.left);
  window.SetWidth(bounds.width);
  window.SetHeight(bounds.height);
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
