#pragma once
// A sound with its counted head in front of the samples, as the program hands sounds to the
// valuation library; shared by the library's tests and its quality benchmark.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "valuation/valuation.h"

class TestWave {
 public:
  // A part (a phoneme segment) carries neither count nor rate, as the program leaves them.
  explicit TestWave(const std::vector<double>& samples, int rate, bool part = false) : storage_(samples.size() + 1) {
    const TCountedHead head{-1, static_cast<std::int32_t>(samples.size())};
    std::memcpy(storage_.data(), &head, sizeof head);
    std::copy(samples.begin(), samples.end(), storage_.begin() + 1);
    data_.Samples = samples.empty() ? nullptr : storage_.data() + 1;
    if (!part) {
      data_.Count = static_cast<std::int32_t>(samples.size());
      data_.SampleRate = rate;
    }
  }
  const TWaveData& Data() const { return data_; }

 private:
  std::vector<double> storage_;
  TWaveData data_{};
};
