#pragma once
// TPageCommand: the main window's page commands as data, rows of the kind every page-command table
// has (app/exercises/page_command.h): a command text, the rule that finds it in a URL, what the
// window does, and whether the navigation is cancelled afterwards.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/exercises/page_command.h"

class TForm1;

using TPageCommand = TPageCommandRow<TForm1>;

// The commands of TForm1::ExecCommand in the order they are tested.
std::span<const TPageCommand> MainPageCommands();
// The row that ExecCommand carries out for URL (rows that every URL passes do not count);
// nothing when no command matches.
std::optional<std::size_t> FindPageCommand(std::string_view URL);

// The URL text a pane hands to the command chain: the main pane's in the system code page, or in
// UTF-8 when the sound base is UTF-8; the left and top panes' always in UTF-8.
std::string PaneUrlText(std::int32_t Pane, std::u16string_view URL);
// Whether a pane hands its URLs over in UTF-8 (the left and top panes always, the main pane in a
// UTF-8 course) rather than in the 8-bit code page.
bool PaneSendsUtf8(std::int32_t Pane);
