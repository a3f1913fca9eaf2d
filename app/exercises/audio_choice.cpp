// TPhonAudi_1: the audio-choice exercise's page commands, its checks of the four kinds of answer
// and of tables, and its statistics.
#include "app/exercises/audio_choice.h"

#include <algorithm>
#include <vector>

#include "app/course/string_fields.h"
#include "app/options/options.h"
#include "platform/files/inifile.h"
#include "platform/files/textcodec.h"
#include "platform/gui/browser.h"

namespace {

constexpr char kCommon[] = "Common";
constexpr char kTest[] = "Test";

// Lines split at CR, LF or CR LF; a final line break adds no empty line.
std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(line);
      line.clear();
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace

TPhonAudi_1::TPhonAudi_1() = default;
TPhonAudi_1::~TPhonAudi_1() = default;

std::span<const TPageCommandRow<TPhonAudi_1>> TPhonAudi_1::PageCommands() {
  using Call = const TCommandCall&;
  static constexpr TPageCommandRow<TPhonAudi_1> kCommands[] = {
      {"#_initAEx1F=", TMatchRule::Match,
       [](TPhonAudi_1& aex, Call call) { aex.Init(ArgumentIni(call, "#_initAEx1F=", false)); }},
      {"#_initAEx1", TMatchRule::Match, [](TPhonAudi_1& aex, Call call) { aex.Init(PageIni(call, "#_initAEx1")); }},
      {"#_playAEx1=", TMatchRule::Match,
       [](TPhonAudi_1& aex, Call call) {
         aex.Current = call.Arg;
         aex.RequestPlay();
       }},
      {"#_clickAEx1=", TMatchRule::Match, [](TPhonAudi_1& aex, Call call) { aex.Check(&TPhonAudi_1::ClickA, call); }},
      {"#_clickBEx1=", TMatchRule::Match, [](TPhonAudi_1& aex, Call call) { aex.Check(&TPhonAudi_1::ClickB, call); }},
      {"#_clickCEx1=", TMatchRule::Match, [](TPhonAudi_1& aex, Call call) { aex.Check(&TPhonAudi_1::ClickC, call); }},
      {"#_clickDEx1=", TMatchRule::Match, [](TPhonAudi_1& aex, Call call) { aex.Check(&TPhonAudi_1::ClickD, call); }},
      {"#_testtbl=", TMatchRule::Match, [](TPhonAudi_1& aex, Call call) { aex.Check(&TPhonAudi_1::TestTable, call); }},
      {"#_clearAEx1=", TMatchRule::Match, [](TPhonAudi_1& aex, Call call) { aex.Clear(call.Arg); }},
      {"#_getstatAudiEx1", TMatchRule::Match, [](TPhonAudi_1& aex, Call) { aex.SendStat(); }},
  };
  return kCommands;
}

// A check ends the item that was played: the next one must be asked for again.
void TPhonAudi_1::Check(void (TPhonAudi_1::*Click)(const std::string& Arg), const TCommandCall& Call) {
  (this->*Click)(Call.Arg);
  Current.clear();
}

void TPhonAudi_1::Attach(const TExerciseHost& Host) {
  Browser = Host.Browser;
  OnPlay = Host.OnPlay;
}

// The previous page's item, countdown and record end here, whether or not this page's ini file
// loads: a click before a successful start must not write into that page's statistics.
void TPhonAudi_1::Init(const std::optional<std::string>& IniFile) {
  Countdown = 0;
  Current.clear();
  LastResult = 0;
  Stat.Clear();
  Stat.Key.clear();
  if (LoadIni(IniFile)) Start();
}

// The box of a missing file runs a nested main loop in which the page may start the exercise
// again: nothing is changed after it.
bool TPhonAudi_1::LoadIni(const std::optional<std::string>& FileName) {
  if (!OpenExerciseIni(Ini, FileName)) return false;
  DelayPlay = Ini->ReadInteger(kCommon, "DelayPlay", 5);
  Countdown = 0;
  return true;
}

// The stored answers are counted at once, so that the page's statistics are right before the
// first check.
void TPhonAudi_1::Start() {
  if (!Ini) return;
  User = ExerciseUser();
  Total = Right = Wrong = 0;
  LastResult = 0;
  Current.clear();
  Stat.Kind = 0;
  Stat.Load(Ini->FileName());
  for (std::string item = Stat.First(); !item.empty(); item = Stat.Next()) {
    RestoreResult(item, Stat.GetMark(item), Stat.GetResult2(item), Stat.GetResult3(item));
  }
  CountResults();
}

void TPhonAudi_1::RestoreResult(const std::string& Item, char Mark, const std::string& Second,
                                const std::string& Third) {
  const std::int32_t result = TPhonVar::YesNoToInt(std::string(1, Mark));
  switch (Stat.Kind) {
    case 1: ShowResultLong(Item, result, Second, Third); break;
    case 0:
    case 2:
    case 3:
    case 4: ShowResultShort(Item, result); break;
    default: break;
  }
}

// Texts go to the page as quoted script strings, so that nothing typed runs as script.
void TPhonAudi_1::ShowResultShort(const std::string& Item, std::int32_t Result) {
  const std::u16string arg =
      ScriptString(CourseToUtf16(Item), u'\'') + platform::Utf8ToUtf16("," + std::to_string(Result));
  RunScriptTemplate(Browser, IniText(kCommon, "ScriptResultTest"), arg);
}

void TPhonAudi_1::ShowResultLong(const std::string& Item, std::int32_t Result, const std::string& Extra,
                                 const std::string& Value) {
  const std::u16string arg = ScriptString(CourseToUtf16(Item), u'\'') +
                             platform::Utf8ToUtf16("," + std::to_string(Result) + ",") +
                             ScriptString(CourseToUtf16(Extra), u'\'') + u"," +
                             ScriptString(platform::Cp1251ToUtf16(TPhonVar::Utf8ToHtml(Value)), u'\'');
  RunScriptTemplate(Browser, IniText(kCommon, "ScriptResultTest"), arg);
}

void TPhonAudi_1::EndCheck(std::uint8_t Kind, const std::string& Item) {
  Stat.Kind = Kind;
  ShowResultShort(Item, LastResult);
  Stat.SetMark(Item, TPhonVar::IntToYesNo(LastResult));
  Stat.Save();
  CountResults();
}

bool TPhonAudi_1::SameAnswer(std::string_view Answer, std::string_view Expected) const {
  return CourseUpper(Answer) == CourseUpper(Expected);
}

void TPhonAudi_1::ClickA(const std::string& Arg) {
  if (!Ini) return;
  const std::string answer = ExtractField(Arg, "|", 1);
  LastResult = 0;
  if (Current.empty()) return;
  LastResult = SameAnswer(answer, IniText(Current, "Id")) ? 1 : -1;
  EndCheck(0, Current);
}

void TPhonAudi_1::ClickB(const std::string& Arg) {
  if (!Ini) return;
  Current = ExtractField(Arg, "|", 1);
  const std::string answer = ExtractField(Arg, "|", 2);
  const std::string extra = ExtractField(Arg, "|", 3);
  LastResult = 0;
  if (Current.empty()) return;
  const std::string value = IniText(Current, "Value");
  LastResult = SameAnswer(answer, IniText(Current, "Id")) ? 1 : -1;
  Stat.Kind = 1;
  ShowResultLong(Current, LastResult, extra, value);
  Stat.SetMark(Current, TPhonVar::IntToYesNo(LastResult));
  Stat.SetResult2(Current, extra);
  Stat.SetResult3(Current, value);
  Stat.Save();
  CountResults();
}

void TPhonAudi_1::ClickC(const std::string& Arg) {
  if (!Ini) return;
  Current = ExtractField(Arg, "|", 1);
  const std::string answer = ExtractField(Arg, "|", 2);
  LastResult = 0;
  if (Current.empty()) return;
  LastResult = SameAnswer(answer, IniText(Current, "Id")) ? 1 : -1;
  EndCheck(2, Current);
}

// Right only when the block has exactly as many lines as the item's "Count" and every line
// matches its variants.
void TPhonAudi_1::ClickD(const std::string& Arg) {
  if (!Ini) return;
  Current = ExtractField(Arg, "|", 1);
  const std::string element_id = ExtractField(Arg, "|", 2);
  LastResult = 0;
  if (Current.empty()) return;
  const std::string text = GetElementText(element_id);
  LastResult = -1;
  const std::int32_t count = Ini->ReadInteger(Current, "Count", 0);
  if (!text.empty()) {
    const std::vector<std::string> lines = SplitLines(text);
    if (static_cast<std::int32_t>(lines.size()) == count) {
      for (std::int32_t i = 1; i <= count; ++i) {
        if (!MatchValue(lines[static_cast<std::size_t>(i - 1)], IniText(Current, "Value" + std::to_string(i)))) {
          LastResult = -1;
          break;
        }
        LastResult = 1;
      }
    }
  }
  EndCheck(3, Current);
}

std::string TPhonAudi_1::GetElementText(const std::string& Id) const {
  const auto element = ExerciseElement(Browser, Id);
  return element ? platform::Utf16ToUtf8(element->OuterText()) : std::string();
}

// Both texts are UTF-8 in every course, so letters are compared by Unicode's case, not by the
// code page's, which would see the bytes of a UTF-8 letter as letters of its own.
bool TPhonAudi_1::MatchValue(std::string_view Answer, std::string_view Variants) const {
  const auto form = [](std::string_view text) { return Utf8Upper(Trim(TPhonVar::NormalizePhrase(text))); };
  const std::string answer = form(Answer);
  for (const std::string& variant : ExtractFields(Variants, "|")) {
    if (form(variant) == answer) return true;
  }
  return false;
}

std::int32_t TPhonAudi_1::FindInList(std::string_view List, std::string_view Value, std::string_view Delimiters) {
  const std::string value = Trim(Value);
  const std::vector<std::string> items = ExtractFields(List, TCharSet(Delimiters));
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (Trim(items[i]) == value) return static_cast<std::int32_t>(i + 1);
  }
  return 0;
}

// Cell order within a row does not matter; a row beyond the last expected one passes only when
// it is empty itself.
void TPhonAudi_1::TestTable(const std::string& Arg) {
  if (!Ini) return;
  Current = kTest;
  bool ok = false;
  const std::vector<std::string> rows = ExtractFields(Arg, ";");
  for (std::size_t r = 0; r < rows.size(); ++r) {
    std::vector<std::string> expected = ExtractFields(IniText(kTest, "Value" + std::to_string(r + 1)), ",");
    for (std::string& cell : expected) cell = Trim(cell);
    const std::vector<std::string> cells = ExtractFields(rows[r], ",");
    ok = cells.size() == expected.size();
    for (std::size_t c = 0; ok && c < cells.size(); ++c) {
      ok = std::find(expected.begin(), expected.end(), Trim(cells[c])) != expected.end();
    }
    if (!ok) break;
  }
  LastResult = ok ? 1 : -1;
  EndCheck(4, kTest);
}

void TPhonAudi_1::RequestPlay() {
  if (Countdown < 1) Countdown = DelayPlay;
}

void TPhonAudi_1::TimerTick() {
  if (Countdown > 0 && --Countdown == 0) Play();
}

void TPhonAudi_1::Play() {
  if (!Ini || Current.empty()) return;
  const std::string name = IniText(Current, "Play");
  if (!name.empty() && OnPlay) OnPlay(this, name, -1);
}

void TPhonAudi_1::Clear(const std::string& Arg) {
  if (!Ini) return;
  const std::string name = Trim(Arg);
  if (platform::UpperCase1251(name) != "ALL") {
    if (!Stat.Names.empty()) {
      RestoreResult(name, 'S', "", "");
      Stat.SetMark(name, 'S');
      Stat.Save();
    }
  } else {
    Stat.Clear();
    Stat.Save();
  }
  CountResults();
}

void TPhonAudi_1::CountResults() {
  User.clear();
  Total = Right = Wrong = 0;
  if (!Ini) return;
  User = ExerciseUser();
  Total = Ini->ReadInteger(kCommon, "Count", 0);
  for (const std::string& item : Stat.Names) {
    const char mark = Stat.GetMark(item);
    if (mark == 'Y') ++Right;
    if (mark == 'N') ++Wrong;
  }
}

void TPhonAudi_1::SendStat() { SendPopupStat(PhonVar.ShowStatAudiEx1Script, User, {Total, Right, Wrong}); }

std::string TPhonAudi_1::IniText(std::string_view Section, std::string_view Key) const {
  return Ini ? Ini->ReadString(Section, Key, "") : std::string();
}
