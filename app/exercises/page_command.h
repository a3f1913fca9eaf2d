#pragma once
// TPageCommandRow, TCommandCall, TMatchRule, TCommandOutcome: page commands as data, for the main
// window and the exercises alike. A table's rows each name a command text, the rule that finds it
// in a URL, the action and what becomes of the navigation. Rows are tested in table order and the
// first that matches wins, even when the command is only part of a longer word of the URL, so a
// command that contains another must come before it. The course pages were written against this
// first-match search: the order of a table is protocol.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Panes as the page commands number them.
inline constexpr std::int32_t kDebugPane = 0;  // the debug command window, which has no page
inline constexpr std::int32_t kTextPane = 1;   // WebBrowser1, the main pane, whose pages hold the exercises
inline constexpr std::int32_t kMenuPane = 2;   // WebBrowser2
inline constexpr std::int32_t kTopPane = 3;    // WebBrowser3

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

// A row of the page commands of Host (the main window or an exercise).
template <class Host>
struct TPageCommandRow {
  std::string_view Command;
  TMatchRule Rule;
  void (*Action)(Host& Target, const TCommandCall& Call);
  TCommandOutcome Outcome = TCommandOutcome::Taken;
};

// Whether the command is in URL by the rule; fills Position and Arg of Call when it is.
bool MatchPageCommand(std::string_view Command, TMatchRule Rule, std::string_view URL, TCommandCall& Call);

// The row of Table that RunPageCommands carries out for URL (rows that every URL passes do not
// count), decided from the URL alone; nothing when no command matches.
template <class Table>
std::optional<std::size_t> FindPageCommand(const Table& Rows, std::string_view URL) {
  TCommandCall call;
  std::size_t index = 0;
  for (const auto& row : Rows) {
    if (row.Rule != TMatchRule::Every && MatchPageCommand(row.Command, row.Rule, URL, call)) return index;
    ++index;
  }
  return std::nullopt;
}

// Carries out the rows of Table that URL holds, in table order: a Continue row's action runs and
// the search goes on, the first other row that matches ends it. True when that row takes the
// navigation.
template <class Table, class Host>
bool RunPageCommands(const Table& Rows, Host& Target, std::int32_t Pane, std::string_view URL) {
  for (const auto& row : Rows) {
    TCommandCall call;
    if (!MatchPageCommand(row.Command, row.Rule, URL, call)) continue;
    call.Pane = Pane;
    call.URL = URL;
    row.Action(Target, call);
    if (row.Outcome != TCommandOutcome::Continue) return row.Outcome == TCommandOutcome::Taken;
  }
  return false;
}
