#pragma once
// The library's work behind its six exports: aligning the learner's recording to the model,
// marking one segment, and the common mark.
#include <cstdint>
#include <string>
#include <vector>

#include "settings.h"
#include "valuation/valuation.h"

namespace valuation {

// Number of samples of a sound: its count, or its samples' own head for part sounds.
std::int32_t SampleCount(const TWaveData& wave);

// What the library keeps between calls: the rates and the spread of the last whole model
// (part sounds carry no rate, and the spread scales the distances).
struct Session {
  int ModelRate = 0;
  int UserRate = 0;
  double ModelSpread = 0.0;
  // The learner's frequency warp that fits the model best, and both sounds' mean cepstra.
  double UserWarp = 1.0;
  std::vector<double> ModelMean, UserMean;
};
Session& CurrentSession();

// The learner's time in ms of the model's first sounding frame minus the model's own time of
// it: where the model's start lies in the recording. False when either sound is empty.
bool FindShift(const TWaveData& model, const TWaveData& user, const Settings& settings, Session& session,
               double& shift_ms);

// Fills mark, entries used, pairs and arrays A to D of the segment from the two part sounds.
void MarkSegment(const TWaveData& model_part, const TWaveData& user_part, const Settings& settings,
                 const Session& session, TPhonSegment& segment);

// Mean of the marks 0 to 10 (a larger mark counts as 10), halves to even; -1 when none.
std::int32_t CommonMark(const TPhonSegment* segments, std::int32_t count);

// The text the debug form would show.
std::string DebugText(const TWaveData& model, const TWaveData& user, const TPhonSegment* segments, double shift,
                      double model_ms_by_zoom, const Session& session);

}  // namespace valuation
