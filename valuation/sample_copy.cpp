// SampleCount, SampleCopy: a sound's samples as the library keeps them.
#include "sample_copy.h"

#include <algorithm>
#include <utility>

#include "valuation/valuation.h"

namespace valuation {

// A null sound has 0 samples. A positive Count is capped by the counted length, so Count 5000 over
// 4800 counted samples gives 4800; a Count of 0 or less uses the counted length.
std::int32_t SampleCount(const TWaveData& wave) {
  if (wave.Samples == nullptr) return 0;
  const std::int32_t counted = CountedLength(wave.Samples);
  if (wave.Count > 0) return std::min(wave.Count, counted);
  return counted;
}

void SampleCopy::Assign(const double* samples, std::int64_t count) {
  count_ = count;
  // A long sound's earlier copies are let go, not kept for reuse: beside the next valuation's own
  // they would double what it holds.
  whole_ = {};
  // All three copies are emptied, so an old restoration never outlives a new Assign.
  precise_ = {};
  restored_ = {};
  bool integral = true;
  for (std::int64_t i = 0; i < count && integral; ++i) {
    const double v = samples[i];
    // The range test comes before the cast, since converting an out-of-range double to int32 is
    // undefined. A NaN fails every comparison and makes the copy floats.
    integral = v >= -32768.0 && v <= 32767.0 && v == static_cast<double>(static_cast<std::int32_t>(v));
  }
  if (integral)
    whole_.assign(samples, samples + count);
  else
    precise_.assign(samples, samples + count);
}

bool SampleCopy::Matches(const double* part, std::int64_t count, std::int64_t at) const {
  if (at < 0 || at + count > count_) return false;
  // Only the first 256 samples are compared, both rounded to float, so 16-bit samples equal their
  // double originals.
  const std::int64_t checked = std::min<std::int64_t>(count, 256);
  for (std::int64_t i = 0; i < checked; ++i)
    if (static_cast<float>(part[i]) != static_cast<float>(At(at + i))) return false;
  return true;
}

void SampleCopy::Restore(std::vector<float> restored) {
  // Padded or cut to count_, so Read can index any sample inside the sound.
  restored.resize(static_cast<std::size_t>(count_));
  restored_ = std::move(restored);
}

void SampleCopy::Read(std::int64_t first, std::int64_t count, double* out) const {
  for (std::int64_t i = 0; i < count; ++i) {
    const std::int64_t at = first + i;
    out[i] = at < 0 || at >= count_ ? 0.0 : restored_.empty() ? At(at) : restored_[static_cast<std::size_t>(at)];
  }
}

std::int64_t SampleCopy::Find(const double* part, std::int64_t count, std::int64_t expected) const {
  if (part == nullptr || count <= 0) return -1;
  if (Matches(part, count, expected)) return expected;
  // Scans from the start after the expected place fails; each try compares up to 256 samples.
  for (std::int64_t at = 0; at + count <= count_; ++at)
    if (Matches(part, count, at)) return at;
  return -1;
}

}  // namespace valuation
