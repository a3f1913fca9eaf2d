#pragma once
// RateOf, Checked, MsToSample: the sounds and times a caller hands the library, checked and read
// as the library reads them.
#include <cstdint>

#include "settings.h"
#include "valuation/valuation.h"

namespace valuation {

// A sound's rate; one whose record gives none (0) takes the rate it was aligned at
// (`remembered`, 0 when none), or the settings' default. A negative rate is kept, for the check
// to refuse: it is no rate at all.
int RateOf(const TWaveData& wave, int remembered, const Settings& settings);

// The sound's samples after checking that the library can take them; `count` gets their number.
// Throws Error, naming the sound as `what`, when it cannot.
const double* Checked(const TWaveData& wave, int rate, const char* what, std::int64_t& count);

// A caller's time in a sound of `rate` as a sample: one that is no number gives the first
// sample, and one beyond any sound a sample no sound reaches.
std::int64_t MsToSample(int rate, double ms);

}  // namespace valuation
