#pragma once
// Dynamic time warping of two frame sequences over the cepstral distance.
#include <cstddef>
#include <utility>
#include <vector>

#include "spectra.h"

namespace valuation {

struct Warp {
  // Mean frame distance along the path; +infinity when either side has no frames.
  double MeanDistance = 0.0;
  // (model frame, user frame) pairs from the first to the last.
  std::vector<std::pair<std::size_t, std::size_t>> Path;
};

// Warps all of `model` onto `user`. With `subsequence` the path may begin and end anywhere in
// `user` (the model is looked for inside a longer recording); otherwise both ends are pinned.
// Steps are (1,0), (0,1) and (1,1); the diagonal costs the same as one straight step, so a path
// is not pushed towards either. Costs are normalised by the path length.
Warp TimeWarp(const Features& model, const Features& user, bool subsequence);

}  // namespace valuation
