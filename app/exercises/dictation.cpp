// TPhonDict: the dictation exercise's page commands, its list of words, the checks of the typed
// answers and its statistics.
#include "app/exercises/dictation.h"

#include "app/course/string_fields.h"
#include "app/exercises/exercise.h"
#include "app/options/options.h"
#include "platform/files/inifile.h"
#include "platform/files/textcodec.h"
#include "platform/gui/browser.h"

namespace {

constexpr char kCommon[] = "Common";

// The comparison form of an answer or a word: punctuation as blanks, blanks single, trimmed,
// upper-cased in the system code page.
std::string AnswerForm(std::string_view text) { return platform::UpperCase1251(Trim(TPhonVar::NormalizePhrase(text))); }

}  // namespace

TPhonDict::TPhonDict() = default;
TPhonDict::~TPhonDict() = default;

std::span<const TPageCommandRow<TPhonDict>> TPhonDict::PageCommands() {
  using Call = const TCommandCall&;
  static constexpr TPageCommandRow<TPhonDict> kCommands[] = {
      {"#_initDictF=", TMatchRule::Match,
       [](TPhonDict& dict, Call call) { dict.Init(ArgumentIni(call, "#_initDictF=", true), true); }},
      {"#_initDict", TMatchRule::Match,
       [](TPhonDict& dict, Call call) { dict.Init(PageIni(call, "#_initDict"), true); }},
      {"#_initSDictF=", TMatchRule::Match,
       [](TPhonDict& dict, Call call) { dict.Init(ArgumentIni(call, "#_initSDictF=", true), false); }},
      {"#_initSDict", TMatchRule::Match,
       [](TPhonDict& dict, Call call) { dict.Init(PageIni(call, "#_initSDict"), false); }},
      {"#_clickdict1", TMatchRule::Match, [](TPhonDict& dict, Call) { dict.CheckAnswer(false); }},
      {"#_clickdict", TMatchRule::Match, [](TPhonDict& dict, Call) { dict.CheckAnswer(true); }},
      {"#_playdict", TMatchRule::Match, [](TPhonDict& dict, Call) { dict.RepeatSound(); }},
      {"#_nextdict", TMatchRule::Match,
       [](TPhonDict& dict, Call) {
         if (!dict.Word.empty() && dict.Attempts == 0) ++dict.Pass;
         dict.ShowStat();
         dict.NextWord(dict.RandomMode);
       }},
      {"#_insdict=", TMatchRule::Match,
       [](TPhonDict& dict, Call call) { dict.SetAnswerText(TPhonVar::UnescapeSpaces(call.Arg), false); }},
      {"#_promptdict", TMatchRule::Match,
       [](TPhonDict& dict, Call) {
         if (dict.Attempts == 0) {
           dict.Attempts = 1;
           ++dict.Pass;
           dict.ShowStat();
         }
         dict.ShowPrompt(dict.Word);
       }},
      {"#_getstatDict", TMatchRule::Match, [](TPhonDict& dict, Call) { dict.SendStat(); }},
  };
  return kCommands;
}

void TPhonDict::Attach(const TExerciseHost& Host) {
  Browser = Host.Browser;
  OnPlay = Host.OnPlay;
  OnRepeat = Host.OnRepeat;
}

// A countdown left running by the previous page would otherwise play or repeat a word of that
// page's list on this one.
void TPhonDict::Init(const std::optional<std::string>& IniFile, bool Random) {
  NextCountdown = 0;
  RepeatCountdown = 0;
  if (!LoadIni(IniFile)) return;
  RandomMode = Random;
  Start();
}

void TPhonDict::TimerTick() {
  if (NextCountdown > 0 && --NextCountdown == 0) NextWord(RandomMode);
  if (RepeatCountdown > 0 && --RepeatCountdown == 0) RepeatSound();
}

// Each box runs a nested main loop in which the page may start the exercise again: nothing is
// changed after one.
bool TPhonDict::LoadIni(const std::optional<std::string>& FileName) {
  List.Clear();
  if (!OpenExerciseIni(Ini, FileName)) return false;
  DurPlayNext = Ini->ReadInteger(kCommon, "DurPlayNext", DurPlayNext);
  const auto list_file = ExerciseListFile(*Ini);
  return list_file && LoadList(*list_file) > 0;
}

// The first line is a title and never an entry; "[...]" lines and ";" lines are comments.
std::int32_t TPhonDict::LoadList(const std::string& FileName) {
  const std::vector<std::string> lines = ReadListLines(FileName);
  const auto comment = [](std::string_view line) {
    return line.front() == ';' || (line.front() == '[' && line.back() == ']');
  };
  return AddListEntries(List, std::span(lines).subspan(lines.empty() ? 0 : 1), comment);
}

void TPhonDict::Start() {
  User = ExerciseUser();
  Answers = Yes = No = Pass = 0;
  ListCount = List.Count();
  Word.clear();
  TypedText.clear();
  Attempts = 0;
  if (List.Count() > 0) List.ResetUsed();
}

void TPhonDict::NextWord(bool Random) {
  ShowPrompt("");
  std::string name;
  std::int32_t id = 0;
  if (Random) {
    List.GetNextRandom(name, id);
  } else {
    List.GetNext(name, id);
  }
  Word = name;
  TypedText.clear();
  Attempts = 0;
  ShowMark(0);
  SetAnswerText("", true);
  // Playing may show a box, whose nested main loop takes the learner's answer to this word: the
  // page is settled first. An empty list has no word: there is nothing to play.
  if (OnPlay && !Word.empty()) OnPlay(this, Word, 0);
}

void TPhonDict::CheckAnswer(bool MoveOn) {
  TypedText = GetAnswerText();
  const std::string answer = AnswerForm(TypedText);
  const std::string word = AnswerForm(PhonVar.BaseFileUtf8 ? platform::Utf8ToCp1251(Word) : Word);
  if (answer.empty() || word.empty()) return;
  if (Attempts == 0) ++Answers;
  if (answer == word) {
    if (Attempts == 0) ++Yes;
    ShowMark(1);
    if (MoveOn) ScheduleNextWord();
  } else {
    if (Attempts == 0) ++No;
    ShowMark(-1);
    ScheduleRepeat();
  }
  ++Attempts;
  ShowStat();
}

void TPhonDict::ScheduleNextWord() {
  if (NextCountdown < 1) NextCountdown = DurPlayNext;
}

void TPhonDict::ScheduleRepeat() {
  if (RepeatCountdown < 1) RepeatCountdown = DurPlayNext;
}

void TPhonDict::RepeatSound() {
  if (!Word.empty() && OnRepeat) OnRepeat(this);
}

std::string TPhonDict::GetAnswerText() const {
  const auto element = PageElement("TextID");
  if (!element) return {};
  const auto value = element->Value();
  return value ? platform::Utf16ToCp1251(*value) : std::string();
}

// Only a text field takes the text: an element of another kind is left as it is.
void TPhonDict::SetAnswerText(const std::string& Text, bool Replace) {
  const auto element = PageElement("TextID");
  if (!element) return;
  const auto value = element->Value();
  if (!value) return;
  element->SetValue(Replace ? CourseToUtf16(Text) : *value + CourseToUtf16(Text));
}

void TPhonDict::ShowPrompt(const std::string& Text) {
  const auto element = PageElement("PromptID");
  if (element && element->Value()) element->SetValue(CourseToUtf16(Text));
}

void TPhonDict::ShowMark(std::int32_t Result) {
  if (CallResultScript("DictID", Result, TypedText)) return;
  const auto image = PageElement("ImageID");
  if (!image || !image->Src()) return;
  const std::string source = IniText(Result == 1 ? "ImageY" : Result == -1 ? "ImageN" : "ImageS");
  if (!source.empty()) image->SetSrc(CourseToUtf16(source));
}

// The learner's text goes to the page as a quoted script string, so nothing typed runs as script.
bool TPhonDict::CallResultScript(const std::string& Id, std::int32_t Result, const std::string& Text) {
  if (!Ini) return false;
  const std::u16string arg = ScriptString(platform::Cp1251ToUtf16(Id), u'\'') + u"," +
                             platform::Utf8ToUtf16(std::to_string(Result)) + u"," +
                             ScriptString(platform::Cp1251ToUtf16(Text), u'\'');
  return RunScriptTemplate(Browser, IniText("ScriptResultTest"), arg);
}

void TPhonDict::ShowStat() {
  const std::pair<const char*, std::int32_t> counters[] = {
      {"StatAnsw", Answers}, {"StatYes", Yes}, {"StatNo", No}, {"StatPass", Pass}};
  for (const auto& [key, value] : counters) {
    if (const auto element = PageElement(key)) element->SetInnerText(platform::Utf8ToUtf16(std::to_string(value)));
  }
}

void TPhonDict::SendStat() { SendPopupStat(PhonVar.ShowStatDictScript, User, {Answers, Yes, No, Pass, ListCount}); }

std::string TPhonDict::IniText(std::string_view Key) const {
  return Ini ? Ini->ReadString(kCommon, Key, "") : std::string();
}

std::unique_ptr<platform::Element> TPhonDict::PageElement(std::string_view Key) const {
  return Ini ? ExerciseElement(Browser, IniText(Key)) : nullptr;
}
