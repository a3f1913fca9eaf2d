// TPhonAudi: the word-listening exercise's page commands, its rounds of words, the checks of the
// clicked cells and its statistics.
#include "app/exercises/word_listening.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <utility>

#include "app/course/string_fields.h"
#include "app/exercises/exercise.h"
#include "app/options/options.h"
#include "platform/files/inifile.h"
#include "platform/files/textcodec.h"
#include "platform/gui/browser.h"

namespace {

constexpr char kCommon[] = "Common";
constexpr char kPlayList[] = "PlayList";

}  // namespace

TPhonAudi::TPhonAudi() = default;
TPhonAudi::~TPhonAudi() = default;

std::span<const TPageCommandRow<TPhonAudi>> TPhonAudi::PageCommands() {
  using Call = const TCommandCall&;
  static constexpr TPageCommandRow<TPhonAudi> kCommands[] = {
      {"#_initAudi", TMatchRule::Match, [](TPhonAudi& audi, Call call) { audi.Init(PageIni(call, "#_initAudi")); }},
      {"#_playaudi", TMatchRule::Match, [](TPhonAudi& audi, Call) { audi.RepeatSound(); }},
      {"#_nextlist", TMatchRule::Match,
       [](TPhonAudi& audi, Call) {
         if (audi.Started) audi.NextList();
       }},
      {"#_nextaudi", TMatchRule::Match,
       [](TPhonAudi& audi, Call) {
         // Before a start, or without cells, there is no answer to end.
         if (!audi.Started || audi.Count <= 0) return;
         ++audi.Pass;
         audi.ShowStat();
         audi.Advance(1);
       }},
      {"#_idaudi=", TMatchRule::Match, [](TPhonAudi& audi, Call call) { audi.CheckAnswer(call.Arg); }},
      {"#_auditransl", TMatchRule::Match, [](TPhonAudi& audi, Call) { audi.ShowSoundInfo(true); }},
      {"#_auditext", TMatchRule::Match, [](TPhonAudi& audi, Call) { audi.ShowSoundInfo(false); }},
      {"#_getstatPhAudi", TMatchRule::Match, [](TPhonAudi& audi, Call) { audi.SendStat(); }},
  };
  return kCommands;
}

void TPhonAudi::Attach(const TExerciseHost& Host) {
  Browser = Host.Browser;
  OnPlay = Host.OnPlay;
  OnRepeat = Host.OnRepeat;
  OnGetSound = Host.OnGetSound;
}

// The previous page's round and countdown end here, whether or not this page's files load.
void TPhonAudi::Init(const std::optional<std::string>& IniFile) {
  Started = false;
  Found = false;
  PlayCountdown = 0;
  Played = -1;
  Round.Clear();
  if (LoadIni(IniFile)) Start();
}

void TPhonAudi::TimerTick() {
  if (PlayCountdown > 0 && --PlayCountdown == 0) PlayNext();
}

// Each box runs a nested main loop in which the page may start the exercise again: nothing is
// changed after one.
bool TPhonAudi::LoadIni(const std::optional<std::string>& FileName) {
  PlayList.Clear();
  if (!OpenExerciseIni(Ini, FileName)) return false;
  DurPlayNext = Ini->ReadInteger(kCommon, "DurPlayNext", 5);
  Count = Ini->ReadInteger(kPlayList, "Count", 0);
  PlayCountdown = 0;
  const auto list_file = ExerciseListFile(*Ini);
  return list_file && LoadList(*list_file) > 0;
}

// Every line may be an entry; lines beginning "[" or ";" are comments.
std::int32_t TPhonAudi::LoadList(const std::string& FileName) {
  const auto comment = [](std::string_view line) { return line.front() == '[' || line.front() == ';'; };
  return AddListEntries(PlayList, ReadListLines(FileName), comment);
}

void TPhonAudi::Start() {
  User = ExerciseUser();
  Answers = Yes = No = Pass = 0;
  CleanRounds = 0;
  PlayList.ResetUsed();
  Started = true;
  NextList();
}

std::int32_t TPhonAudi::DistinctNames() const {
  std::set<std::string> names;
  for (std::int32_t i = 0; i < PlayList.Count(); ++i) names.insert(CourseUpper(PlayList.Name(i)));
  return static_cast<std::int32_t>(names.size());
}

// A round takes Count different names; a list with fewer could never fill one, so the round then
// stays empty instead of drawing for ever. The names drawn so far are kept in a set: a round of
// tens of thousands of words, each compared with all drawn before it, would hold the window for
// minutes.
void TPhonAudi::NextList() {
  Played = -1;
  Found = false;
  WordsLeft = Count;
  RightInRound = 0;
  Round.Clear();
  if (Count > 0 && DistinctNames() >= Count) {
    std::set<std::string> drawn;
    while (Round.Count() < Count) {
      std::string name;
      std::int32_t id = 0;
      PlayList.GetNextRandom(name, id);
      if (drawn.insert(CourseUpper(name)).second) Round.AddSnd(name, id);
    }
  }
  Round.ResetUsed();
  ShowList();
  ShowStat();
  ShowWordCount();
  ScheduleAutoPlay();
}

void TPhonAudi::ShowList() {
  if (!Ini || Browser == nullptr) return;
  for (const auto& [n, cell_id] : Cells("ID")) {
    const auto cell = ExerciseElement(Browser, cell_id);
    if (!cell || !OnGetSound) continue;
    std::string name;
    std::int32_t id = 0;
    Round.GetSnd(n - 1, name, id);
    TSoundRec record;
    const bool found = OnGetSound(this, name, 0, record) >= 0;
    const std::string suffix = found ? std::string() : std::string(" **********NOT SND**********");
    const std::string text = found ? record.Translation : name;
    if (PhonVar.BaseFileUtf8) {
      cell->SetInnerHtml(platform::Cp1251ToUtf16(TPhonVar::Utf8ToHtml(text) + suffix));
    } else {
      cell->SetInnerText(platform::Cp1251ToUtf16(text + suffix));
    }
  }
  ResetMarks();
}

void TPhonAudi::ResetMarks() {
  const std::string neutral = IniText(kCommon, "ImageS");
  if (neutral.empty()) return;
  for (const auto& [n, image_id] : Cells("ImID")) {
    const auto image = ExerciseElement(Browser, image_id);
    if (image && image->Src()) image->SetSrc(CourseToUtf16(neutral));
  }
}

void TPhonAudi::ScheduleAutoPlay() {
  if (PlayCountdown < 1) PlayCountdown = DurPlayNext;
}

void TPhonAudi::PlayNext() {
  ShowPrompt("");
  std::string name;
  std::int32_t id = 0;
  Played = Round.GetNextRandom(name, id);
  Found = false;
  // An empty round has no word: there is nothing to play.
  if (OnPlay && Played >= 0) OnPlay(this, name, -1);
}

void TPhonAudi::RepeatSound() {
  if (Played >= 0 && OnRepeat) OnRepeat(this);
}

void TPhonAudi::CheckAnswer(const std::string& CellId) {
  if (!Ini || Browser == nullptr || Played < 0 || Found) return;
  std::int32_t index = -1;
  const std::string clicked = CourseUpper(CellId);
  for (const auto& [n, id] : Cells("ID")) {
    if (!id.empty() && CourseUpper(id) == clicked) {
      index = n - 1;
      break;
    }
  }
  ++Answers;
  std::int32_t result = -1;
  if (index == Played) {
    ++Yes;
    ++RightInRound;
    result = 1;
    // The next word follows after the delay; a second click on the cell meanwhile is no answer.
    Found = true;
  } else {
    ++No;
  }
  ShowMark(result, index);
  ShowStat();
  Advance(result);
}

void TPhonAudi::Advance(std::int32_t Result) {
  --WordsLeft;
  if (WordsLeft == 0) {
    if (RightInRound == Count) ++CleanRounds;
    NextList();
  } else if (Result == 1) {
    ScheduleAutoPlay();
  }
  ShowWordCount();
}

void TPhonAudi::ShowMark(std::int32_t Result, std::int32_t CellIndex) {
  const auto image = PageElement(kPlayList, "ImID" + std::to_string(CellIndex + 1));
  if (!image || !image->Src()) return;
  const std::string source = IniText(kCommon, Result == 1 ? "ImageY" : "ImageN");
  if (!source.empty()) image->SetSrc(CourseToUtf16(source));
}

void TPhonAudi::ShowPrompt(const std::string& Text) {
  const auto prompt = PageElement(kCommon, "PromptID");
  if (prompt && prompt->Value()) prompt->SetValue(CourseToUtf16(Text));
}

void TPhonAudi::ShowSoundInfo(bool Translation) {
  if (Played < 0) return;
  std::string name;
  std::int32_t id = 0;
  Round.GetSnd(Played, name, id);
  TSoundRec record;
  if (OnGetSound && OnGetSound(this, name, -1, record) >= 0) ShowPrompt(Translation ? record.Translation : record.Name);
  ++Pass;
  ShowStat();
  Advance(-1);
}

void TPhonAudi::ShowNumber(std::string_view Key, std::int32_t Value) {
  if (const auto element = PageElement(kCommon, Key))
    element->SetInnerText(platform::Utf8ToUtf16(std::to_string(Value)));
}

void TPhonAudi::ShowStat() {
  ShowNumber("StatAnsw", Answers);
  ShowNumber("StatYes", Yes);
  ShowNumber("StatNo", No);
  ShowNumber("StatPass", Pass);
}

void TPhonAudi::ShowWordCount() {
  ShowNumber("CWordID", WordsLeft);
  ShowNumber("YListID", CleanRounds);
}

void TPhonAudi::SendStat() {
  if (!Ini) return;
  SendPopupStat(IniText(kCommon, "ShowStatPhAudiScript"), User, {Answers, Yes, No, Pass});
}

std::string TPhonAudi::IniText(std::string_view Section, std::string_view Key) const {
  return Ini ? Ini->ReadString(Section, Key, "") : std::string();
}

std::unique_ptr<platform::Element> TPhonAudi::PageElement(std::string_view Section, std::string_view Key) const {
  return Ini ? ExerciseElement(Browser, IniText(Section, Key)) : nullptr;
}

// Count comes from the ini file and may be far larger than the cells it names: only those are
// visited, so that a count of millions does not make millions of lookups in the file and the page.
// The section is read once: a lookup of each cell's key read the whole file anew, and a page of
// tens of thousands of cells held the window for minutes at its start and at every click.
std::vector<std::pair<std::int32_t, std::string>> TPhonAudi::Cells(std::string_view Prefix) const {
  std::vector<std::pair<std::int32_t, std::string>> cells;
  if (!Ini) return cells;
  const std::string prefix = platform::UpperCase1251(Prefix);
  for (auto& [key, value] : Ini->ReadSectionValues(kPlayList)) {
    const std::string upper = platform::UpperCase1251(key);
    if (upper.size() <= prefix.size() || upper.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string digits = upper.substr(prefix.size());
    // Only the key the cell's own lookup asks for: decimal digits without a leading zero.
    if (digits.size() > 10 || digits.front() == '0' || digits.find_first_not_of("0123456789") != std::string::npos) {
      continue;
    }
    const std::int64_t n = std::stoll(digits);
    if (n >= 1 && n <= Count) cells.emplace_back(static_cast<std::int32_t>(n), std::move(value));
  }
  // A key found twice reads as its first: the stable sort keeps the file's order among equals.
  std::stable_sort(cells.begin(), cells.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  cells.erase(std::unique(cells.begin(), cells.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
              cells.end());
  return cells;
}
