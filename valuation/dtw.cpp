// Align, FrameDistance: the model's speech found in the recording by coarse-to-fine dynamic time
// warping.
#include "dtw.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace valuation {

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
// Weight of the level difference (0 to 1) beside the cepstral distance.
constexpr float kLevelWeight = 4.0f;
// Extra cost of a step that holds the learner's frame (the learner faster) or skips learner
// frames (slower), per frame held or skipped: a straight path is preferred when all else is equal.
constexpr float kHoldCost = 0.3f;
constexpr float kSkipCost = 0.15f;
constexpr int kLongestStep = 3;

struct Band {
  std::vector<std::int64_t> lo, hi;  // per row, inclusive
};

// Frames averaged in groups of `factor`.
Features Averaged(const Features& f, std::size_t first, std::size_t last, std::size_t factor) {
  Features out;
  out.dims = f.dims;
  out.frames = (last - first + factor) / factor;
  out.values.assign(out.frames * out.dims, 0.0f);
  out.level.assign(out.frames, 0.0f);
  for (std::size_t g = 0; g < out.frames; ++g) {
    const std::size_t a = first + g * factor, b = std::min(last + 1, a + factor);
    float* v = out.Frame(g);
    for (std::size_t i = a; i < b; ++i) {
      const float* s = f.Frame(i);
      for (std::size_t c = 0; c < f.dims; ++c) v[c] += s[c];
      out.level[g] += f.level[i];
    }
    const auto n = static_cast<float>(b - a);
    for (std::size_t c = 0; c < f.dims; ++c) v[c] /= n;
    out.level[g] /= n;
  }
  return out;
}

// The search over rows [0, rows) of `model` (from row `first`) and the band of learner frames.
Alignment Search(const Features& model, std::size_t first, std::size_t rows, const Features& user, const Band& band) {
  std::vector<std::size_t> offset(rows + 1, 0);
  for (std::size_t r = 0; r < rows; ++r)
    offset[r + 1] = offset[r] + static_cast<std::size_t>(band.hi[r] - band.lo[r] + 1);
  std::vector<std::uint8_t> step(offset[rows], 0);
  std::vector<float> previous, current;
  for (std::size_t r = 0; r < rows; ++r) {
    const std::int64_t lo = band.lo[r], hi = band.hi[r];
    current.assign(static_cast<std::size_t>(hi - lo + 1), kInf);
    for (std::int64_t j = lo; j <= hi; ++j) {
      const float d = FrameDistance(model, first + r, user, static_cast<std::size_t>(j));
      float best = kInf;
      std::uint8_t best_step = 0;
      if (r == 0) {
        best = 0.0f;
      } else {
        const std::int64_t plo = band.lo[r - 1], phi = band.hi[r - 1];
        for (int k = 0; k <= kLongestStep; ++k) {
          const std::int64_t pj = j - k;
          if (pj < plo || pj > phi) continue;
          const float c = previous[static_cast<std::size_t>(pj - plo)] + (k == 0 ? kHoldCost : kSkipCost * (k - 1));
          if (c < best) best = c, best_step = static_cast<std::uint8_t>(k);
        }
      }
      current[static_cast<std::size_t>(j - lo)] = best + d;
      step[offset[r] + static_cast<std::size_t>(j - lo)] = best_step;
    }
    previous.swap(current);
  }
  Alignment out;
  out.model_first = first;
  float best = kInf;
  std::int64_t j = band.lo[rows - 1];
  for (std::int64_t k = band.lo[rows - 1]; k <= band.hi[rows - 1]; ++k)
    if (previous[static_cast<std::size_t>(k - band.lo[rows - 1])] < best)
      best = previous[static_cast<std::size_t>(k - band.lo[rows - 1])], j = k;
  out.mean_cost = best / static_cast<double>(rows);
  out.user.resize(rows);
  for (std::size_t r = rows; r-- > 0;) {
    out.user[r] = static_cast<std::int32_t>(j);
    j -= step[offset[r] + static_cast<std::size_t>(j - band.lo[r])];
  }
  return out;
}

}  // namespace

float FrameDistance(const Features& model, std::size_t i, const Features& user, std::size_t j) {
  return std::sqrt(SquaredDistance(model.Frame(i), user.Frame(j), model.dims)) +
         kLevelWeight * std::abs(model.level[i] - user.level[j]);
}

Alignment Align(const Features& model, std::size_t first, std::size_t last, const Features& user, std::size_t cells,
                bool coarse_only) {
  Alignment out;
  if (model.frames == 0 || user.frames == 0 || last < first || last >= model.frames) return out;
  const std::size_t rows = last - first + 1, columns = user.frames;
  Band band;
  if (rows * columns <= cells) {
    band.lo.assign(rows, 0);
    band.hi.assign(rows, static_cast<std::int64_t>(columns) - 1);
    return Search(model, first, rows, user, band);
  }
  const auto factor = static_cast<std::size_t>(
      std::ceil(std::sqrt(static_cast<double>(rows) * static_cast<double>(columns) / static_cast<double>(cells))));
  const Features coarse_model = Averaged(model, first, last, factor);
  const Features coarse_user = Averaged(user, 0, columns - 1, factor);
  const Alignment coarse = Align(coarse_model, 0, coarse_model.frames - 1, coarse_user, cells, false);
  if (coarse_only) return coarse;
  // The band: around the coarse path's learner frames, wide enough for the coarse frames' own
  // uncertainty and for the steps between neighbouring rows.
  const auto radius = static_cast<std::int64_t>(2 * factor + 8);
  band.lo.resize(rows);
  band.hi.resize(rows);
  for (std::size_t r = 0; r < rows; ++r) {
    const std::size_t g = std::min(coarse.user.size() - 1, r / factor);
    const std::int64_t centre = static_cast<std::int64_t>(coarse.user[g]) * static_cast<std::int64_t>(factor) +
                                static_cast<std::int64_t>(factor / 2);
    band.lo[r] = std::clamp<std::int64_t>(centre - radius, 0, static_cast<std::int64_t>(columns) - 1);
    band.hi[r] = std::clamp<std::int64_t>(centre + radius, 0, static_cast<std::int64_t>(columns) - 1);
  }
  // Every row must be reachable from the one before: the band never jumps.
  for (std::size_t r = 1; r < rows; ++r) {
    band.lo[r] = std::max(band.lo[r], band.lo[r - 1]);
    band.lo[r] = std::min(band.lo[r], band.hi[r - 1] + kLongestStep);
    band.hi[r] = std::max(band.hi[r], band.lo[r]);
  }
  return Search(model, first, rows, user, band);
}

}  // namespace valuation
