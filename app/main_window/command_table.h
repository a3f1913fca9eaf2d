#pragma once
// The main window's page commands as data. Each row names a command text, the rule that finds it
// in a URL, what the window does and whether the navigation is cancelled afterwards. Rows are
// tested in table order and the first that matches wins, even when the command is only part of
// a longer word of the URL, so a command that contains another must come before it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

class TForm1;

enum class TMatchRule {
  // The command anywhere in the URL, in exact case.
  Position,
  // TPhonVar::MatchCommand: ASCII letters in either case; a command ending in "=" takes the rest
  // of the URL as its argument.
  Match,
  // Every URL that gets as far as this row.
  Every,
};

enum class TCommandOutcome {
  Taken,     // the navigation is cancelled
  NotTaken,  // the navigation goes on
  Continue,  // the rows after this one are tested
};

// One command found in a URL, as the row's action gets it.
struct TCommandCall {
  // 1 to 3 for the panes, 0 for the debug command window.
  std::int32_t Pane = 0;
  std::string_view URL;
  // Where the command begins in URL, counting from 0.
  std::size_t Position = 0;
  // For a Match command ending in "=": the rest of the URL, in its own letter case.
  std::string Arg;
};

struct TPageCommand {
  std::string_view Command;
  TMatchRule Rule;
  TCommandOutcome Outcome;
  void (*Action)(TForm1& Form, const TCommandCall& Call);
};

// The commands of TForm1::ExecCommand in the order they are tested.
std::span<const TPageCommand> MainPageCommands();
// Whether the row's command is in URL; fills Position and Arg of Call when it is.
bool MatchPageCommand(const TPageCommand& Row, std::string_view URL, TCommandCall& Call);
// The row that ExecCommand carries out for URL (rows that every URL passes do not count);
// nothing when no command matches.
std::optional<std::size_t> FindPageCommand(std::string_view URL);

// The URL text a pane hands to the command chain: the main pane's in the system code page, or in
// UTF-8 when the sound base is UTF-8; the left and top panes' always in UTF-8.
std::string PaneUrlText(std::int32_t Pane, std::u16string_view URL);
// Whether a pane hands its URLs over in UTF-8 (the left and top panes always, the main pane in a
// UTF-8 course) rather than in the 8-bit code page.
bool PaneSendsUtf8(std::int32_t Pane);
