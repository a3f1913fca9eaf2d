#pragma once
// RestoreClipped: a recording's clipped runs given back a plausible waveform, so that its spectra
// and formants are read from something close to the voice rather than from a square wave.
#include <cstdint>
#include <vector>

namespace valuation {

// Restores the runs of `samples` (at `rate` Hz) that sit flat at the sound's extremes: each run
// is given the sparsest spectrum that agrees with the samples around it and stays beyond the
// level it was cut at. Samples outside the runs keep their values exactly. Returns the number of
// samples taken as clipped; 0, with `samples` untouched, when the sound has no such runs. Floats,
// as the library keeps a restored recording: a long one is large.
std::int64_t RestoreClipped(std::vector<float>& samples, int rate);

}  // namespace valuation
