// MatchPageCommand: how a row's rule finds its command text in a URL.
#include "app/exercises/page_command.h"

#include "app/course/string_fields.h"
#include "app/options/options.h"

bool MatchPageCommand(std::string_view Command, TMatchRule Rule, std::string_view URL, TCommandCall& Call) {
  switch (Rule) {
    // Every matches any URL without searching it, with Position 0 and no argument, so
    // FindPageCommand skips such rows.
    case TMatchRule::Every:
      Call.Position = 0;
      Call.Arg.clear();
      return true;
    case TMatchRule::Position: {
      const auto position = URL.find(Command);
      if (position == std::string_view::npos) return false;
      Call.Position = position;
      Call.Arg.clear();
      return true;
    }
    case TMatchRule::Match: {
      if (!TPhonVar::MatchCommand(URL, Command, Call.Arg)) return false;
      // Both sides are upper-cased so the command is found in either letter case, as MatchCommand
      // matched it; Arg stays as MatchCommand set it.
      Call.Position = UpperAscii(URL).find(UpperAscii(Command));
      return true;
    }
  }
  return false;
}
