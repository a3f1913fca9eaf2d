// TPhonEx1: the typed-answer exercise's page commands, its fields, the checks of what was typed and
// its statistics.
#include "app/exercises/typed_answers.h"

#include <string>
#include <vector>

#include "app/course/string_fields.h"
#include "app/options/options.h"
#include "platform/files/inifile.h"
#include "platform/files/strconv.h"
#include "platform/files/textcodec.h"
#include "platform/gui/browser.h"

namespace {

constexpr char kCommon[] = "Common";

bool StartsWith(std::string_view text, char c) { return !text.empty() && text.front() == c; }

}  // namespace

TPhonEx1::TPhonEx1() = default;
TPhonEx1::~TPhonEx1() = default;

// Rows are tried in this order; both click commands lead to the same check.
std::span<const TPageCommandRow<TPhonEx1>> TPhonEx1::PageCommands() {
  using Call = const TCommandCall&;
  static constexpr TPageCommandRow<TPhonEx1> kCommands[] = {
      {"#_initEx1F=", TMatchRule::Match,
       [](TPhonEx1& ex1, Call call) { ex1.Init(ArgumentIni(call, "#_initEx1F=", true)); }},
      {"#_initEx1", TMatchRule::Match, [](TPhonEx1& ex1, Call call) { ex1.Init(PageIni(call, "#_initEx1")); }},
      {"#_ins=", TMatchRule::Match, [](TPhonEx1& ex1, Call call) { ex1.InsertText(call.Arg); }},
      {"#_click1=", TMatchRule::Match, [](TPhonEx1& ex1, Call call) { ex1.Click(call.Arg); }},
      {"#_click=", TMatchRule::Match, [](TPhonEx1& ex1, Call call) { ex1.Click(call.Arg); }},
      {"#_clear=", TMatchRule::Match, [](TPhonEx1& ex1, Call call) { ex1.Clear(call.Arg); }},
      {"#_getstatEx1", TMatchRule::Match, [](TPhonEx1& ex1, Call) { ex1.SendStat(); }},
  };
  return kCommands;
}

void TPhonEx1::Attach(const TExerciseHost& Host) { Browser = Host.Browser; }

// Nothing of the previous page's record is kept: a check before a successful start must not
// write into its statistics.
void TPhonEx1::Init(const std::optional<std::string>& IniFile) {
  Tries.clear();
  Stat.Clear();
  Stat.Key.clear();
  if (LoadIni(IniFile)) Start();
}

bool TPhonEx1::LoadIni(const std::optional<std::string>& FileName) { return OpenExerciseIni(Ini, FileName); }

// A limit of 0 or less (the option left out) would make every check do nothing: the limit the
// exercise starts with stays then.
void TPhonEx1::Start() {
  Tries.clear();
  User.clear();
  Total = Right = Wrong = 0;
  // Without an ini file the counters stay zero and nothing is shown.
  if (!Ini) return;
  User = ExerciseUser();
  if (PhonVar.TryCount > 0) MaxTries = PhonVar.TryCount;
  Stat.Load(Ini->FileName());
  // The stored results are drawn onto the page again; since Tries was just cleared, each field not
  // yet right is editable again.
  for (std::string name = Stat.First(); !name.empty(); name = Stat.Next()) ShowResult(name, Stat.GetResult(name));
  CountResults();
  if (IsComplete()) ShowComplete(true);
}

TPhonEx1::TField TPhonEx1::GetField(const std::string& Name) const {
  TField field;
  // Without an ini file or a pane the field is empty, and Click counts it as not right.
  if (!Ini || Browser == nullptr) return field;
  field.Answers = Trim(IniText(Name, "DATA"));
  field.Default = Trim(IniText(Name, "DEF"));
  auto element = ExerciseElement(Browser, Trim(IniText(Name, "TextID")));
  if (!element) return field;
  const std::u16string tag = element->TagName();
  if (tag == u"INPUT") {
    field.Input = std::move(element);
  } else if (tag == u"DIV") {
    field.Block = std::move(element);
  }
  return field;
}

// For example, the text " cat " against "cat|dog|cat" gives 3, since the later equal variant
// overwrites the earlier.
std::int32_t TPhonEx1::FindAnswer(std::string_view Text, std::string_view Answers) {
  const std::string text = Trim(Text);
  std::int32_t found = 0;
  const std::vector<std::string> answers = ExtractFields(Answers, "|");
  for (std::size_t i = 0; i < answers.size(); ++i) {
    if (Trim(answers[i]) == text) found = static_cast<std::int32_t>(i + 1);
  }
  return found;
}

void TPhonEx1::InsertText(const std::string& Arg) {
  // Arg is "element id|text"; the text is appended to what the input already holds.
  const std::string id = Trim(ExtractField(Arg, "|", 1));
  const std::string text = TPhonVar::UnescapeSpaces(ExtractField(Arg, "|", 2));
  const auto input = ExerciseElement(Browser, id);
  if (!input) return;
  const auto value = input->Value();
  // An input whose read-only state cannot be read is treated as read-only.
  if (!value || input->ReadOnly().value_or(true)) return;
  input->SetValue(*value + CourseToUtf16(text));
}

void TPhonEx1::Click(const std::string& Arg) {
  const std::vector<std::string> names = SplitString(Trim(Arg), ",");
  // Only the first name's tries are limited: with MaxTries 3, a fourth check of that item does
  // nothing.
  if (names.empty() || TriesOf(names.front()) >= MaxTries) return;
  std::string first_result = "N1";
  bool all_right = true;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const TField field = GetField(names[i]);
    if (!field.Input && !field.Block) {
      all_right = false;
      continue;
    }
    const std::u16string typed = field.Input ? field.Input->Value().value_or(u"") : field.Block->InnerText();
    const std::string text = Trim(platform::Utf16ToUtf8(typed));
    // An empty field makes the item wrong, but no result is stored for that field.
    if (text.empty()) {
      all_right = false;
      continue;
    }
    const std::int32_t variant = FindAnswer(text, field.Answers);
    std::string result = "N1";
    if (variant > 0) {
      result = "Y" + std::to_string(variant);
    } else {
      all_right = false;
    }
    // The first field's result goes into the item record; each further field's result is stored
    // under its own name.
    if (i == 0) {
      first_result = result;
    } else {
      Stat.SetResult(names[i], result);
    }
  }
  const std::string mark = all_right ? "Y" : "N";
  CountTry(names.front(), mark);
  const std::string record_name = "_" + names.front();
  // For example, "a,b" with a matching variant 2 and b wrong gives the record "_a" = "Y2,N".
  const std::string record = first_result + "," + mark;
  Stat.SetResult(record_name, record);
  ShowResult(record_name, record);
  CountResults();
  if (all_right && IsComplete()) ShowComplete(true);
  // The statistics file is written after every check, so a reload shows the same state.
  Stat.Save();
}

std::int32_t TPhonEx1::TriesOf(const std::string& Name) const {
  // Upper-casing makes "ab" and "AB" share one count.
  const auto found = Tries.find(platform::UpperCase1251(Name));
  return found == Tries.end() ? 0 : found->second;
}

void TPhonEx1::CountTry(const std::string& Name, const std::string& Result) {
  std::int32_t& tries = Tries[platform::UpperCase1251(Name)];
  // A result starting with "S" (cleared) resets the count; every other result adds one try.
  tries = StartsWith(Result, 'S') ? 0 : tries + 1;
}

void TPhonEx1::ShowResult(std::string Name, std::string Result) {
  if (!Ini || Browser == nullptr) return;
  bool item = false;
  std::string mark;
  // A leading "_" marks an item record "result,mark": the name loses the "_" and the two parts are
  // split.
  if (StartsWith(Name, '_')) {
    item = true;
    Name.erase(0, 1);
    const std::vector<std::string> parts = SplitString(Result, ",");
    Result = parts.empty() ? std::string() : parts[0];
    mark = parts.size() > 1 ? parts[1] : std::string();
  }
  // A right result always locks the field; otherwise it stays open while tries remain.
  const bool editable = StartsWith(Result, 'Y') ? false : TriesOf(Name) < MaxTries;
  const TField field = GetField(Name);
  // A locked field shows the variant its result names ("N1": the model answer); a result without
  // a number shows the default text.
  std::string text = field.Default;
  if (!editable) {
    // For "Y2" the digits after the first letter give 2, so the locked field shows the second
    // accepted variant.
    if (const auto variant = platform::TryStrToInt(std::string_view(Result).substr(Result.empty() ? 0 : 1));
        variant && *variant > 0) {
      text = ExtractField(field.Answers, "|", *variant);
    }
  }
  // When the page's result script handles the field, the text, picture and field type are left to
  // it.
  if (CallResultScript(Name, TPhonVar::YesNoToInt(Result), text, editable)) return;
  // An editable field keeps what was typed unless it is being cleared.
  if (StartsWith(Result, 'S') || !editable) {
    if (field.Input) {
      field.Input->SetValue(platform::Utf8ToUtf16(text));
    } else if (field.Block) {
      field.Block->SetInnerText(platform::Utf8ToUtf16(text));
    }
  }
  if (item) {
    const auto image = ExerciseElement(Browser, IniText(Name, "ImageID"));
    // Any mark other than "Y" or "N", such as "S", shows the neutral picture.
    const std::string source = IniText(kCommon, mark == "Y" ? "ImageY" : mark == "N" ? "ImageN" : "ImageS");
    if (image && image->Src() && !source.empty()) image->SetSrc(CourseToUtf16(source));
  }
  CallChangeFieldType(Name, editable);
}

// Every text goes to the page as a quoted script string, so that nothing typed runs as script.
bool TPhonEx1::CallResultScript(const std::string& Name, std::int32_t Value, const std::string& Text, bool Editable) {
  if (!Ini || Browser == nullptr) return false;
  const std::u16string arg = ScriptString(CourseToUtf16(Name), u'\'') + u"," +
                             platform::Utf8ToUtf16(std::to_string(Value)) + u"," +
                             ScriptString(platform::Utf8ToUtf16(Text), u'\'') + (Editable ? u",1" : u",0");
  return RunScriptTemplate(Browser, IniText(kCommon, "ScriptResultTest"), arg);
}

void TPhonEx1::CallChangeFieldType(const std::string& Name, bool Editable) {
  if (!Ini || Browser == nullptr) return;
  const std::string id = Trim(IniText(Name, "TextID"));
  if (id.empty()) return;
  // The page's script gets 0 for an editable field and -1 for a locked one.
  const std::u16string arg = ScriptString(CourseToUtf16(id), u'"') + (Editable ? u",0" : u",-1");
  RunExerciseScript(Browser, TPhonVar::InsertScriptArg(u"ChangeFieldType()", arg));
}

std::string TPhonEx1::FieldResult(const std::string& Name) const {
  std::int32_t index = 0;
  // For the first field of a check the item record "Y2,N" yields "Y2".
  if (TEx1Stat::FindName(Stat.Names, "_" + Name, index)) {
    return ExtractField(Stat.Results[static_cast<std::size_t>(index)], ",", 1);
  }
  return Stat.GetResult(Name);
}

bool TPhonEx1::IsComplete() const {
  if (!Ini) return false;
  bool any = false;
  // Every section except Common is a field, and each must have a result starting with "Y"; an ini
  // file with no fields never counts as complete.
  for (const std::string& section : Ini->ReadSections()) {
    if (section == kCommon) continue;
    any = true;
    if (!StartsWith(FieldResult(section), 'Y')) return false;
  }
  return any;
}

void TPhonEx1::ShowComplete(bool Complete) {
  if (!Ini || Browser == nullptr) return;
  const auto image = ExerciseElement(Browser, IniText(kCommon, "IDComplete"));
  const std::string source = IniText(kCommon, Complete ? "ImageComplete" : "ImageSpace");
  if (image && image->Src() && !source.empty()) image->SetSrc(CourseToUtf16(source));
}

void TPhonEx1::Clear(const std::string& Arg) {
  if (!Ini) return;
  const std::string name = Trim(Arg);
  // "all" in any case clears every field; any other text names a single field.
  if (platform::UpperCase1251(name) != "ALL") {
    // Resetting the tries first lets the following ShowResult reopen the field.
    CountTry(name, "S");
    ShowResult(name, "S");
    Stat.SetResult(name, "S");
    // The item's own record goes too, or the next start would show it answered again.
    std::int32_t index = 0;
    if (!StartsWith(name, '_') && TEx1Stat::FindName(Stat.Names, "_" + name, index)) {
      Stat.SetResult("_" + name, "S,S");
      ShowResult("_" + name, "S,S");
    }
  } else {
    // Tries are cleared before the fields are redrawn, so each one is shown editable.
    Tries.clear();
    for (const std::string& section : Ini->ReadSections()) {
      if (section != kCommon) ShowResult("_" + section, "S,S");
    }
    // Stored results are dropped only after the page is redrawn; Save then writes the empty
    // record.
    Stat.Clear();
  }
  Stat.Save();
  CountResults();
  ShowComplete(IsComplete());
}

void TPhonEx1::CountResults() {
  User.clear();
  Total = Right = Wrong = 0;
  if (!Ini) return;
  User = ExerciseUser();
  // Total comes from the ini file's Count, not from the number of sections.
  Total = Ini->ReadInteger(kCommon, "Count", 0);
  for (std::size_t i = 0; i < Stat.Names.size(); ++i) {
    // Only item records count: their second part "Y" or "N" tells whether the whole check was
    // right.
    if (!StartsWith(Stat.Names[i], '_')) continue;
    const std::string mark = ExtractField(Stat.Results[i], ",", 2);
    if (mark == "Y") ++Right;
    if (mark == "N") ++Wrong;
  }
}

// The numbers go in the order total, right, wrong.
void TPhonEx1::SendStat() { SendPopupStat(PhonVar.ShowStatEx1Script, User, {Total, Right, Wrong}); }

std::string TPhonEx1::IniText(std::string_view Section, std::string_view Key) const {
  return Ini ? Ini->ReadString(Section, Key, "") : std::string();
}
