// CurrentSession, CommonMark: the library's one session, and a word's common mark.
#include "scoring.h"

#include <algorithm>
#include <cmath>

namespace valuation {

Session& CurrentSession() {
  static Session session;
  return session;
}

std::int32_t CommonMark(const TPhonSegment* segments, std::int32_t count) {
  if (segments == nullptr || count <= 0) return -1;
  double sum = 0.0;
  int n = 0;
  for (std::int32_t i = 0; i < count; ++i) {
    const std::int32_t mark = segments[i].Mark;
    if (mark < 0) continue;
    sum += std::min(mark, 10);
    ++n;
  }
  if (n == 0) return -1;
  return static_cast<std::int32_t>(std::nearbyint(sum / n));
}

}  // namespace valuation
