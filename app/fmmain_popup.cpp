// The main window's side of the popup window. This version only hands the page to the popup;
// placing and showing it, and the mark pages, come with the popup window itself.
#include "app/fmblank.h"
#include "app/fmmain.h"
#include "app/phonvar.h"

void TForm1::ShowPopup(const std::string& Folder, const std::string& Request) {
  (void)Folder, (void)Request;
}

void TForm1::FillMarkPopup() {}

void TForm1::FillMarkCommonPopup() {}
