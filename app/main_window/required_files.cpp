// TForm1: the course files without which the pages cannot work (the common script, transform
// and style sheet, and the about page).
#include <string>

#include "app/main_window/main_window.h"
#include "app/options/messages.h"
#include "app/options/options.h"
#include "platform/files/pathmap.h"
#include "platform/files/textcodec.h"
#include "platform/gui/messagebox.h"

bool TForm1::CheckRequiredFiles() {
  const std::u16string paths[] = {
      PhonVar.RootPath(u"Common/main.js"),
      PhonVar.RootPath(u"Common/zvuki.xsl"),
      PhonVar.RootPath(u"Common/main.css"),
      PhonVar.BlankPath(u"about.xml"),
  };
  bool result = true;
  // Every file is checked, so that the author learns of all missing files at once.
  for (const std::u16string& wide_path : paths) {
    const std::string path = platform::Utf16ToCp1251(wide_path);
    if (platform::FileExists(path)) continue;
    platform::Dialogs().Show("Not found required fie \"" + DisplayPath(path) + "\"", ApplicationTitle(),
                             platform::MessageButtons::Ok, platform::MessageIcon::None);
    result = false;
  }
  return result;
}
