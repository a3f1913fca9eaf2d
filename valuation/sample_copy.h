#pragma once
// SampleCount, SampleCopy: a sound's samples as the library keeps them, to read the sound again and
// to find the program's part sounds in it.
#include <cstdint>
#include <vector>

#include "valuation/valuation.h"

namespace valuation {

// Number of samples of a sound: its count, or its samples' own head for part sounds.
std::int32_t SampleCount(const TWaveData& wave);

// A sound's samples kept for finding the program's part sounds in it: 16-bit when every sample
// is a 16-bit integer (a recording's or a sound file's), else 32-bit floats.
class SampleCopy {
 public:
  void Assign(const double* samples, std::int64_t count);
  std::int64_t Count() const { return count_; }
  // Where `part` lies in the sound: `expected` when it is there, else the first place that
  // matches; -1 when none.
  std::int64_t Find(const double* part, std::int64_t count, std::int64_t expected) const;
  // The sound as it is to be read (its clipped runs restored); parts are still found in the
  // samples as they were assigned.
  void Restore(std::vector<float> restored);
  // Samples [first, first + count) into `out` (restored ones where the sound was clipped), 0
  // outside the sound.
  void Read(std::int64_t first, std::int64_t count, double* out) const;

 private:
  bool Matches(const double* part, std::int64_t count, std::int64_t at) const;
  double At(std::int64_t i) const { return whole_.empty() ? precise_[i] : whole_[i]; }
  std::int64_t count_ = 0;
  std::vector<std::int16_t> whole_;
  std::vector<float> precise_;
  std::vector<float> restored_;
};

}  // namespace valuation
