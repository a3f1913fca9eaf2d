// FormText, DebugText: the texts of a valuation's results, for the library's window and its log.
#include "result_texts.h"

#include <algorithm>
#include <cstdio>

namespace valuation {

// Builds the window's text in a fixed order: the settings line, then the session's message when
// there is one, then the alignment line, then one line per segment.
std::string FormText(const Settings& settings, const Session& s) {
  // One buffer serves every piece; snprintf cuts any longer piece to 319 characters rather than
  // overrun it.
  char line[320];
  std::snprintf(
      line, sizeof line,
      "Valuation: frames %.1f ms every %.1f ms, envelope of %d points %.0f-%.0f Hz down to %.0f dB, %d cepstra, speech "
      "%.0f dB above the noise, depth %.0f dB, mark 10 at %.2f and 0 at %.2f\n",
      settings.frame_ms, settings.hop_ms, settings.envelope_points, settings.low_hz, settings.high_hz,
      settings.envelope_floor_db, settings.cepstra, settings.speech_above_noise_db, settings.depth_db,
      settings.distance_for_ten, settings.distance_for_zero);
  std::string text = line;
  if (!s.message.empty()) text += "Valuation: " + s.message + "\n";
  // Shift, warp, tract, restored samples and noise floors are only written once PrepareData has
  // aligned both sounds.
  if (s.prepared) {
    std::snprintf(
        line, sizeof line,
        "Valuation: shift %.1f ms, spectra warped x%.2f, learner's vocal tract x%.2f, %lld clipped samples restored, "
        "noise floors %.0f and %.0f dB\n",
        s.shift_ms, s.warp, s.tract, static_cast<long long>(s.restored), s.model_speech.noise_db,
        s.user_speech.noise_db);
    text += line;
  }
  // Segments appear in the order they were valuated, numbered from 0.
  for (std::size_t i = 0; i < s.segments.size(); ++i) {
    const SegmentResult& r = s.segments[i];
    std::snprintf(line, sizeof line,
                  "Valuation: segment %zu \"%s\" model %.0f-%.0f ms, learner %.0f-%.0f ms, distance %.2f, mark %d (%s)",
                  i, r.name.c_str(), r.model_start_ms, r.model_end_ms, r.user_start_ms, r.user_end_ms, r.distance,
                  r.mark, r.note.c_str());
    text += line;
    // formants stays at -1 for anything but a vowel, so only vowels get this tail; the learner's
    // F1 to F3 come before the model's.
    if (r.formants >= 0.0) {
      std::snprintf(line, sizeof line, ", formants %.0f/%.0f/%.0f against %.0f/%.0f/%.0f Hz, distance %.2f",
                    r.user_formants[0], r.user_formants[1], r.user_formants[2], r.model_formants[0],
                    r.model_formants[1], r.model_formants[2], r.formants);
      text += line;
    }
    // The newline follows the optional formant tail, so each segment stays on one line.
    text += "\n";
  }
  return text;
}

// Writes a header with both sounds' sample counts and rates, the shift, the window and the model's
// spread, then one line per segment of the caller's array.
std::string DebugText(const TWaveData& model, const TWaveData& user, const TPhonSegment* segments, double shift,
                      double model_ms_by_zoom, const Session& session) {
  char line[256];
  std::snprintf(line, sizeof line,
                "Valuation: model %d samples at %d Hz, user %d samples at %d Hz, shift %.1f ms, window %.1f ms, "
                "model spread %.3f\n",
                SampleCount(model), model.SampleRate, SampleCount(user), user.SampleRate, shift, model_ms_by_zoom,
                session.spread);
  std::string text = line;
  // A null array gives no segment lines; otherwise the count is the array's own counted length.
  const std::int32_t count = segments == nullptr ? 0 : CountedLength(segments);
  for (std::int32_t i = 0; i < count; ++i) {
    const TPhonSegment& seg = segments[i];
    // A name is counted, not ended by a zero: it is read no further than its count.
    const int name_length = seg.Name == nullptr ? 0 : std::max(0, CountedLength(seg.Name));
    std::snprintf(line, sizeof line, "Valuation: segment %d \"%.*s\" %.0f-%.0f ms, mark %d, entries %d\n", i,
                  name_length, seg.Name == nullptr ? "" : seg.Name, seg.StartMs, seg.EndMs, seg.Mark, seg.EntriesUsed);
    text += line;
  }
  return text;
}

}  // namespace valuation
