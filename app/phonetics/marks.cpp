// TPhonView's valuation: the library's calls per sound type, the marks stored in the
// statistics, the segment chosen by x, and the texts the popup's mark pages are filled with.
#include <algorithm>
#include <cmath>

#include "app/options/options.h"
#include "app/phonetics/phonetics_view.h"
#include "app/windows/console_window.h"
#include "app/windows/popup_window.h"
#include "platform/files/textcodec.h"

namespace {

std::int32_t Round(double v) { return static_cast<std::int32_t>(std::nearbyint(v)); }

// A text inside double quotes in a page script: quotes, backslashes and line ends escaped, so
// that no name can end the string or the call.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\'': out += "\\'"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '<': out += "\\x3C"; break;
      default: out += c;
    }
  }
  return out + "\"";
}

// The language argument carries its own single quotes ('ru'); anything else is quoted.
std::string LanguageArgument() {
  const std::string& lang = PhonVar.CurLang;
  const bool plain = lang.size() >= 2 && lang.front() == '\'' && lang.back() == '\'' &&
                     lang.substr(1, lang.size() - 2).find_first_of("'\"\\\r\n<") == std::string::npos;
  return plain ? lang : Quoted(lang);
}

// A name as the course encodes its texts: HTML character references from UTF-8, or the 8-bit
// text as it is.
std::string PageName(const std::string& name) { return PhonVar.BaseFileUtf8 ? TPhonVar::Utf8ToHtml(name) : name; }

void RunPopupScript(const char16_t* Template, const std::string& Argument) {
  if (FormBlank != nullptr) FormBlank->CallScript(Template, platform::Cp1251ToUtf16(Argument));
}

}  // namespace

std::int32_t TPhonView::MsToModelSample(double Ms) const {
  const int rate = ModelSound.SampleRate() > 0 ? ModelSound.SampleRate() : ModelRate;
  return Round(rate * Ms / 1000.0);
}

void TPhonView::PartOf(const TWave& Source, std::int64_t First, std::int64_t Count, TWave& Part) {
  // A stretch before the first sample starts there and is shortened by as much; one past the
  // last ends there.
  if (First < 0) {
    Count += First;
    First = 0;
  }
  Count = std::clamp<std::int64_t>(Count, 0, std::max<std::int64_t>(0, Source.Count() - First));
  Part.AssignPart(Source, static_cast<std::int32_t>(First), static_cast<std::int32_t>(Count));
}

void TPhonView::Valuation() {
  ConsoleLine("Test: Valuation>>", kConsoleWhite);
  if (!ValuationPending) return;
  if (FillDebugFormProc != nullptr)
    FillDebugFormProc(ModelSound.DataPointer(), UserSound.DataPointer(), Segments.Reference(), Shift, ModelMs / Zoom);
  const std::uint8_t type = PhonVar.SoundType;
  auto valuate = [this](std::int32_t index) {
    TPhonSegment& record = Segments[index];
    // A pause is not pronounced, so it has nothing to mark: it stays out of the common mark and
    // of the statistics whatever the library would make of it.
    if (Segments.Name(index) == kPauseName) {
      record.Mark = kPauseMark;
      record.EntriesUsed = 0;
      for (auto& pair : record.Pairs) pair = {0.0, 0.0};
      return;
    }
    double start = record.StartMs, end = record.EndMs;
    // The whole-sound record of a sound without labels spans the model.
    if (end <= start && Segments.Count() == 1) start = 0.0, end = ModelMs;
    TWave model_part, user_part;
    PartOf(ModelSound, MsToModelSample(start), MsToModelSample(end - start), model_part);
    PartOf(UserSound, MsToUserSample(Shift + start), Round(MsToUserSample(end - start) / Zoom), user_part);
    if (ValuationVowelProc != nullptr) ValuationVowelProc(model_part.DataPointer(), user_part.DataPointer(), &record);
    // The record holds 20 entries, whatever the library says.
    record.EntriesUsed = std::clamp(record.EntriesUsed, 0, kPhonSegmentEntries);
  };
  std::int32_t value = -1;
  if (type == 0 && !Segments.Empty()) {
    valuate(0);
    value = Segments[0].Mark;
  } else if (type == 2) {
    const double user_ms = UserSound.DurationMs();
    for (std::int32_t i = 0; i < Segments.Count(); ++i) {
      TPhonSegment& record = Segments[i];
      if (Shift >= 0 && (Shift + record.EndMs - record.StartMs) / Zoom < user_ms) {
        valuate(i);
      } else {
        record.Mark = -1;
        for (auto& pair : record.Pairs) pair = {0.0, 0.0};
      }
      if (record.Mark > 10) record.Mark = 10;
    }
    // Without the library there is no common mark.
    value = MarkCommonProc != nullptr ? MarkCommonProc(Segments.Data()) : -1;
  }
  // The sound's name is in the course's encoding: decoded as UTF-8 in a Windows-1251 course,
  // every Cyrillic name would turn into replacement characters and share one entry.
  if ((type == 0 || type == 2) && value != kPauseMark) {
    const std::string& name = PhonVar.CurrentSound;
    Stat->SetValue(PhonVar.BaseFileUtf8 ? platform::Utf8ToUtf16(name) : platform::Cp1251ToUtf16(name), value);
    Stat->Save();
  }
  // Why a mark is missing (no speech, a failure) is told in the console.
  ReportValuationMessage();
  RebuildSegments = false;
  ValuationPending = false;
}

void TPhonView::ReportValuationMessage() {
  if (ValuationMessageProc == nullptr) return;
  const char* message = ValuationMessageProc();
  if (message == nullptr || *message == '\0' || ToldValuationMessage == message) return;
  ToldValuationMessage = message;
  ConsoleLine(platform::Utf8ToCp1251(message), kConsoleRed);
}

bool TPhonView::ShowMark(std::int32_t X) {
  ChosenSegment = 0;
  for (std::int32_t i = 0; i < Segments.Count(); ++i) {
    if (Segments[i].FromX <= X && X < Segments[i].ToX) {
      ChosenSegment = i;
      if (Segments.Name(i) == kPauseName) return false;
      break;
    }
  }
  if (UserSoundPresent) PlayUserSegment(NormalizedFile);
  return true;
}

void TPhonView::RePlayModelSegment(std::int32_t X) {
  ChosenModelSegment = 0;
  for (std::int32_t i = 0; i < Segments.Count(); ++i) {
    if (Segments[i].FromX <= X && X < Segments[i].ToX) {
      ChosenModelSegment = i;
      break;
    }
  }
  PlayModelSegment(ModelTempFile);
}

std::string TPhonView::FillMarkArgument() {
  if (Segments.Empty()) return "";
  const std::int32_t c = std::clamp(ChosenSegment, 0, Segments.Count() - 1);
  const TPhonSegment& r = Segments[c];
  std::string before, after;
  for (std::int32_t i = 0; i < c; ++i) before += PageName(Segments.Name(i));
  for (std::int32_t i = c + 1; i < Segments.Count(); ++i) after += PageName(Segments.Name(i));
  const std::string chosen = Segments.Name(c) == "Default" ? " " : PageName(Segments.Name(c));
  const std::int32_t n = std::clamp(r.EntriesUsed, 0, kPhonSegmentEntries);
  std::string a = "[", b = "[", ranges = "[";
  for (std::int32_t i = 0; i < std::max(n, 1); ++i) {
    if (i > 0) a += ",", b += ",", ranges += ",";
    a += std::to_string(Round(r.Pairs[i].First * 165.0));
    b += std::to_string(Round(r.Pairs[i].Second * 165.0));
    ranges +=
        Quoted(std::to_string(Round((r.A[i] + r.C[i]) / 2.0)) + " - " + std::to_string(Round((r.B[i] + r.D[i]) / 2.0)));
  }
  a += "]", b += "]", ranges += "]";
  std::string class_name, colour;
  MarkClass(r.Mark, class_name);
  MarkColorText(r.Mark, colour);
  return LanguageArgument() + "," + Quoted(before) + "," + Quoted(chosen) + "," + Quoted(after) + "," +
         std::to_string(n) + "," + a + "," + b + "," + ranges + "," + Quoted(class_name) + "," +
         Quoted(std::to_string(r.Mark)) + "," + Quoted(colour);
}

void TPhonView::FillMark() {
  if (Segments.Empty()) return;
  RunPopupScript(u"FillMark()", FillMarkArgument());
  ChosenSegment = 0;
}

std::string TPhonView::FillMarkCommonArgument() {
  CommonMark = MarkCommonProc != nullptr ? MarkCommonProc(Segments.Data()) : -1;
  std::string names = "[", marks = "[", colours = "[";
  for (std::int32_t i = 0; i < Segments.Count(); ++i) {
    if (i > 0) names += ",", marks += ",", colours += ",";
    names += Quoted(PageName(Segments.Name(i)));
    const std::int32_t mark = Segments[i].Mark;
    std::string colour;
    if (mark == -1) {
      marks += Quoted("-");
      colour = "#000000";
    } else if (mark == -2) {
      marks += Quoted(" ");
      colour = "#000000";
    } else {
      marks += std::to_string(mark);
      MarkColorText(mark, colour);
    }
    colours += Quoted(colour);
  }
  names += "]", marks += "]", colours += "]";
  std::string tail;
  if (CommonMark == -1) {
    tail = Quoted(" ") + "," + Quoted("m0") + "," + Quoted("#000000");
  } else {
    std::string class_name, colour;
    MarkClass(CommonMark, class_name);
    MarkColorText(CommonMark, colour);
    tail = std::to_string(CommonMark) + "," + Quoted(class_name) + "," + Quoted(colour);
  }
  return LanguageArgument() + "," + std::to_string(Segments.Count()) + "," + names + "," + marks + "," + colours + "," +
         tail;
}

void TPhonView::FillMarkCommon() {
  if (Segments.Empty()) return;
  RunPopupScript(u"FillMarkCommon()", FillMarkCommonArgument());
  ChosenSegment = 0;
}

void TPhonView::ShowStatPhon() {
  auto quoted = [](std::u16string_view text) {
    std::u16string out = u"\"";
    for (char16_t c : text) {
      if (c == u'"' || c == u'\\' || c == u'\'') out += u'\\';
      out += c;
    }
    return out + u"\"";
  };
  std::u16string text = quoted(platform::Cp1251ToUtf16(PhonVar.UserName)) + u"," +
                        platform::Utf8ToUtf16(std::to_string(Stat->Count)) + u",";
  if (Stat->List.Count() > 0) {
    std::u16string names = u"[", values = u"[";
    for (std::int32_t i = 0; i < Stat->List.Count(); ++i) {
      if (i > 0) names += u",", values += u",";
      const std::u16string name = Stat->List.GetName(i);
      names += quoted(name);
      values += quoted(Stat->List.GetValue(name));
    }
    text += names + u"]," + values + u"]";
  } else {
    text += u"0, 0";
  }
  RunPopupScript(u"ShowStatPhon()", TPhonVar::HtmlEncode(text));
}

void TPhonView::ShowForm() {
  if (ShowFormProc != nullptr) ShowFormProc();
}
