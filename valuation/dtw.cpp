#include "dtw.h"

#include <algorithm>
#include <limits>

namespace valuation {

Warp TimeWarp(const Features& model, const Features& user, bool subsequence) {
  Warp warp;
  const std::size_t m = model.Frames.size(), u = user.Frames.size();
  if (m == 0 || u == 0) {
    warp.MeanDistance = std::numeric_limits<double>::infinity();
    return warp;
  }
  constexpr double kInf = std::numeric_limits<double>::infinity();
  // cost and length of the best path into each cell; the path length normalises the cost so
  // that long detours are not favoured over short ones.
  std::vector<double> cost(m * u, kInf);
  std::vector<std::size_t> length(m * u, 0);
  std::vector<unsigned char> from(m * u, 0);  // 0 start, 1 from (i-1,j), 2 from (i,j-1), 3 diagonal
  auto at = [u](std::size_t i, std::size_t j) { return i * u + j; };
  for (std::size_t i = 0; i < m; ++i) {
    for (std::size_t j = 0; j < u; ++j) {
      const double d = CepstralDistance(model.Frames[i], user.Frames[j]);
      double best = kInf;
      std::size_t best_length = 0;
      unsigned char best_from = 0;
      if (i == 0 && (j == 0 || subsequence)) {
        best = 0.0;
      } else {
        auto consider = [&](std::size_t pi, std::size_t pj, unsigned char direction) {
          const std::size_t k = at(pi, pj);
          if (cost[k] == kInf) return;
          const double mean_if = (cost[k] + d) / static_cast<double>(length[k] + 1);
          const double mean_best = best == kInf ? kInf : (best + d) / static_cast<double>(best_length + 1);
          if (mean_if < mean_best) {
            best = cost[k];
            best_length = length[k];
            best_from = direction;
          }
        };
        if (i > 0 && j > 0) consider(i - 1, j - 1, 3);
        if (i > 0) consider(i - 1, j, 1);
        if (j > 0) consider(i, j - 1, 2);
        if (best == kInf) continue;
      }
      cost[at(i, j)] = best + d;
      length[at(i, j)] = best_length + 1;
      from[at(i, j)] = best_from;
    }
  }
  std::size_t end_j = u - 1;
  if (subsequence) {
    double best = kInf;
    for (std::size_t j = 0; j < u; ++j) {
      const std::size_t k = at(m - 1, j);
      if (cost[k] == kInf) continue;
      const double mean = cost[k] / static_cast<double>(length[k]);
      if (mean < best) {
        best = mean;
        end_j = j;
      }
    }
  }
  const std::size_t end = at(m - 1, end_j);
  warp.MeanDistance = cost[end] / static_cast<double>(length[end]);
  std::size_t i = m - 1, j = end_j;
  for (;;) {
    warp.Path.emplace_back(i, j);
    const unsigned char step = from[at(i, j)];
    if (step == 0) break;
    if (step == 1)
      --i;
    else if (step == 2)
      --j;
    else
      --i, --j;
  }
  std::reverse(warp.Path.begin(), warp.Path.end());
  return warp;
}

}  // namespace valuation
