#pragma once
// TWave: a sound loaded from a WAV file into 64-bit float samples, in the layout the valuation
// library reads (TWaveData of valuation/valuation.h). The object hands the library a pointer to
// its data record, which it holds as its only member.
#include <cstdint>
#include <memory>
#include <string>

#include "valuation/valuation.h"

class TWave {
 public:
  TWave();
  ~TWave() = default;
  TWave(const TWave&) = delete;
  TWave& operator=(const TWave&) = delete;

  // The sample, or 0.0 outside 0 to Count() - 1.
  double GetSample(std::int32_t Index) const;
  // Stores the sample; outside the sound it shows a message and changes nothing.
  void SetSample(std::int32_t Index, double Value);
  // Round(count / rate * 1000), halves to even; 0 without a rate.
  std::int32_t DurationMs() const;
  void Clear();
  // Reads a PCM WAV file (first channel only). Never raises: a failure shows its message and
  // gives false with the sound empty.
  bool LoadFromFile(const std::string& FileName);
  // Makes Count samples of value 0.0; SetCount(0) empties the sound.
  void SetCount(std::int32_t Count);
  // A part sound as the valuation receives it: a copy of Count samples of Source from First,
  // with count, rate and format left 0 (the samples' own head counts them).
  void AssignPart(const TWave& Source, std::int32_t First, std::int32_t Count);

  std::int32_t Count() const { return data_.Count; }
  std::int32_t SampleRate() const { return data_.SampleRate; }
  std::int32_t Length() const { return CountedLength(data_.Samples); }
  const double* Samples() const { return data_.Samples; }
  const TWaveData& Data() const { return data_; }
  TWaveData* DataPointer() { return &data_; }

 private:
  // Samples with the counted head before them: a 32-bit reference count (-1, not counted) and
  // the 32-bit length.
  void Allocate(std::int32_t Length);

  TWaveData data_{};
  std::unique_ptr<double[]> storage_;
};
