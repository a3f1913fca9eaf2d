#pragma once
// FormContent: what the library's own window shows, the settings in force and the last
// valuation (its alignment and each segment's mark and stretches); ShowFormWindow puts it in
// that window on the host's display.
#include <string>
#include <vector>

#include "scoring.h"
#include "settings.h"

namespace valuation {

// Every text in UTF-8, ready for the toolkit.
struct FormContent {
  struct Item {
    std::string name, value;
    std::string source;  // where the value comes from in "Filters.xml"; empty for measured values
  };
  struct Row {
    std::string number, name, mark, model, user, distance, note;
  };
  std::vector<Item> settings;
  std::vector<Item> valuation;
  std::vector<Row> segments;
};

FormContent MakeFormContent(const Settings& settings, const Session& session);

// A name from the program: UTF-8 as it is, else read as Windows-1251 (a course may store its
// names in either).
std::string DisplayText(const std::string& text);

// Shows the content in the library's window: made on the first call, refreshed and brought to
// the front on later ones, hidden (not destroyed) when the user closes it. Returns at once; the
// host's own main loop runs the window. False, with nothing done, when the host has no display
// of the toolkit's (it never set the toolkit up, or it has no display).
bool ShowFormWindow(const FormContent& content);

}  // namespace valuation
