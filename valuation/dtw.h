#pragma once
// Alignment: the model's speech found inside the learner's recording by dynamic time warping
// with open begin and end. Every model frame takes exactly one learner frame, so every path
// pays for the same number of frames and a stretch of silence earns nothing; the learner may
// be up to three times slower than the model or any faster. Long sounds are aligned first on
// frames averaged in groups and then only in a band around that coarse path, so the work and
// the memory grow with the sounds' length, not with the product of their lengths.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "frame_features.h"

namespace valuation {

struct Alignment {
  std::size_t model_first = 0;     // the first model frame aligned
  std::vector<std::int32_t> user;  // per model frame from model_first on: its learner frame
  double mean_cost = 0.0;          // per model frame
};

// Cells of the full search above which the coarse-to-fine search takes over.
inline constexpr std::size_t kFullSearchCells = 2'000'000;

// Aligns model frames [first, last] to the whole of `user`; at most `cells` cells are searched
// at the coarse level (the fine band adds about 70 per model frame). `coarse_only` stops after
// the coarse level (for comparing candidates), whose path then has one entry per coarse frame.
Alignment Align(const Features& model, std::size_t first, std::size_t last, const Features& user,
                std::size_t cells = kFullSearchCells, bool coarse_only = false);

// The distance of two frames as the alignment weighs it.
float FrameDistance(const Features& model, std::size_t i, const Features& user, std::size_t j);

}  // namespace valuation
