#pragma once
// FormText, DebugText: the texts of a valuation's results.
#include <string>

#include "scoring.h"
#include "settings.h"
#include "valuation/valuation.h"

namespace valuation {

// The library's window as text: the settings and the last valuation's segments.
std::string FormText(const Settings& settings, const Session& session);
// The text the debug form would show.
std::string DebugText(const TWaveData& model, const TWaveData& user, const TPhonSegment* segments, double shift,
                      double model_ms_by_zoom, const Session& session);

}  // namespace valuation
