// The six functions the program looks up by name. Nothing raised inside may cross into the
// program: every export catches all and leaves the outputs as they stand.
#include <cstdio>
#include <string>

#include "scoring.h"
#include "settings.h"
#include "valuation/valuation.h"

#define VALUATION_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::string Utf16ToUtf8(const char16_t* text) {
  std::string out;
  for (; *text != 0; ++text) {
    char32_t c = *text;
    if (c >= 0xD800 && c < 0xDC00 && text[1] >= 0xDC00 && text[1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(text[1]) - 0xDC00);
      ++text;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// The program's console keeps standard error as its log.
void Log(const std::string& text) {
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}

}  // namespace

VALUATION_EXPORT void LoadFilters(const char16_t* FileName) {
  try {
    if (FileName == nullptr) return;
    std::string error;
    if (!valuation::LoadSettings(Utf16ToUtf8(FileName), valuation::CurrentSettings(), error))
      Log("Valuation: " + error + "; the built-in settings stay\n");
  } catch (...) {}
}

VALUATION_EXPORT void PrepareData(const TWaveData* Model, const TWaveData* User, std::uint32_t SoundType,
                                  double* Shift) {
  (void)SoundType;
  try {
    if (Model == nullptr || User == nullptr || Shift == nullptr) return;
    double shift = 0.0;
    if (valuation::FindShift(*Model, *User, valuation::CurrentSettings(), valuation::CurrentSession(), shift))
      *Shift = shift;
  } catch (...) {}
}

VALUATION_EXPORT void FillDebugForm(const TWaveData* Model, const TWaveData* User, TPhonSegment* const* Segments,
                                    double Shift, double ModelMsByZoom) {
  try {
    if (Model == nullptr || User == nullptr) return;
    valuation::Session& session = valuation::CurrentSession();
    if (Model->SampleRate > 0) session.ModelRate = Model->SampleRate;
    if (User->SampleRate > 0) session.UserRate = User->SampleRate;
    Log(valuation::DebugText(*Model, *User, Segments == nullptr ? nullptr : *Segments, Shift, ModelMsByZoom, session));
  } catch (...) {}
}

VALUATION_EXPORT void ValuationVowel(const TWaveData* Model, const TWaveData* User, TPhonSegment* Segment) {
  try {
    if (Model == nullptr || User == nullptr || Segment == nullptr) return;
    valuation::MarkSegment(*Model, *User, valuation::CurrentSettings(), valuation::CurrentSession(), *Segment);
  } catch (...) {}
}

VALUATION_EXPORT std::int32_t MarkCommon(const TPhonSegment* Segments) {
  try {
    return valuation::CommonMark(Segments, Segments == nullptr ? 0 : CountedLength(Segments));
  } catch (...) {
    return -1;
  }
}

VALUATION_EXPORT void ShowForm(void) {
  try {
    const valuation::Settings& s = valuation::CurrentSettings();
    char line[256];
    std::snprintf(line, sizeof line,
                  "Valuation: frames %.1f ms every %.1f ms, %d mel bands %.0f-%.0f Hz, %d cepstra, marks 10 at %.2f "
                  "and 0 at %.2f\n",
                  s.FrameMs, s.HopMs, s.MelBands, s.LowHz, s.HighHz, s.Cepstra, s.BestDistance, s.WorstDistance);
    Log(line);
  } catch (...) {}
}
