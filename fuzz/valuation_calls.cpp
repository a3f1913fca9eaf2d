// Fuzzes the valuation library's exported calls as the program makes them: the input gives the
// two sounds (their rates, counts and samples, as 16-bit integers or as any 64-bit pattern) and a
// list of segments (times in any order, overlapping or past the end, names of any bytes); the
// sounds are aligned, every segment is marked from the parts the program would cut, then the
// debug text and the common mark follow. Every call must return: a segment's mark is -2, -1 or
// 0 to 10 with at most 20 entries used, the shift is a finite number of milliseconds not below 0,
// and the common mark is -1 or 0 to 10. Anything else (a crash, a sanitizer report) is a finding.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_file.h"
#include "valuation/valuation.h"

extern "C" {
void PrepareData(const TWaveData* Model, const TWaveData* User, std::uint32_t SoundType, double* Shift);
void FillDebugForm(const TWaveData* Model, const TWaveData* User, TPhonSegment* const* Segments, double Shift,
                   double ModelMsByZoom);
void ValuationVowel(const TWaveData* Model, const TWaveData* User, TPhonSegment* Segment);
std::int32_t MarkCommon(const TPhonSegment* Segments);
const char* ValuationMessage(void);
}

namespace {

// Reads the input front to back; past its end every value is 0.
struct Reader {
  const std::uint8_t* data;
  std::size_t size;
  template <typename T>
  T Take() {
    T value{};
    const std::size_t n = std::min(sizeof value, size);
    std::memcpy(&value, data, n);
    data += n;
    size -= n;
    return value;
  }
};

// A counted block of T as the program hands it over: the head, then the elements.
template <typename T>
class Counted {
 public:
  explicit Counted(std::size_t count, std::int32_t length) : storage_(sizeof(TCountedHead) + count * sizeof(T)) {
    const TCountedHead head{-1, length};
    std::memcpy(storage_.data(), &head, sizeof head);
  }
  T* First() { return reinterpret_cast<T*>(storage_.data() + sizeof(TCountedHead)); }

 private:
  // Allocated at the alignment of new, and the head takes 8 bytes: the elements, doubles or
  // segment records, stay aligned behind it.
  std::vector<std::uint8_t> storage_;
};

struct Sound {
  Counted<double> block;
  TWaveData data{};
  Sound(const std::vector<double>& samples, std::int32_t rate, bool part)
      : block(samples.size(), static_cast<std::int32_t>(samples.size())) {
    std::copy(samples.begin(), samples.end(), block.First());
    data.Samples = samples.empty() ? nullptr : block.First();
    if (!part) {
      data.Count = static_cast<std::int32_t>(samples.size());
      data.SampleRate = rate;
    }
  }
};

std::vector<double> Samples(Reader& in, std::size_t count, bool raw) {
  std::vector<double> out(count);
  for (double& v : out) v = raw ? in.Take<double>() : in.Take<std::int16_t>();
  return out;
}

// The part of a sound the program cuts for a segment: from its start to its end in ms, within
// the sound.
std::vector<double> Part(const std::vector<double>& sound, std::int32_t rate, double from_ms, double to_ms) {
  if (!std::isfinite(from_ms) || !std::isfinite(to_ms) || rate <= 0) return {};
  const double first = std::clamp(std::nearbyint(rate * from_ms / 1000.0), 0.0, static_cast<double>(sound.size()));
  const double last = std::clamp(std::nearbyint(rate * to_ms / 1000.0), first, static_cast<double>(sound.size()));
  return {sound.begin() + static_cast<std::ptrdiff_t>(first), sound.begin() + static_cast<std::ptrdiff_t>(last)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Reader in{data, size};
  const auto flags = in.Take<std::uint8_t>();
  // Rates around the ones sound cards give, and now and then any 32-bit value.
  static constexpr std::int32_t kRates[] = {8000, 11025, 16000, 22050, 44100, 48000, 96000, 0};
  const auto pick_rate = [&in](std::uint8_t choice) { return choice < 8 ? kRates[choice] : in.Take<std::int32_t>(); };
  const auto rates = in.Take<std::uint8_t>();
  const std::int32_t model_rate = pick_rate(rates >> 4);
  const std::int32_t user_rate = pick_rate(rates & 15);
  const bool raw = (flags & 0x40) != 0;
  const std::size_t model_count = in.Take<std::uint16_t>() % 4096;
  const std::size_t user_count = in.Take<std::uint16_t>() % 4096;
  const std::size_t segment_count = in.Take<std::uint8_t>() % 16;
  struct SegmentInput {
    double start_ms, end_ms;
    std::string name;
  };
  std::vector<SegmentInput> inputs(segment_count);
  for (SegmentInput& s : inputs) {
    s.start_ms = in.Take<std::int16_t>() * ((flags & 0x80) ? 1.0 : 0.25);
    s.end_ms = in.Take<std::int16_t>() * ((flags & 0x80) ? 1.0 : 0.25);
    if (flags & 0x20) {
      // Any time to the bit: numbers beyond any sound, infinities and numbers that are none.
      for (double* t : {&s.start_ms, &s.end_ms}) *t = in.Take<double>();
    }
    const std::size_t name_length = in.Take<std::uint8_t>() % 8;
    for (std::size_t i = 0; i < name_length; ++i) s.name += static_cast<char>(in.Take<std::uint8_t>());
  }
  const std::vector<double> model_samples = Samples(in, model_count, raw);
  // The recording: its own samples, or the model's with some of its own around them.
  std::vector<double> user_samples = Samples(in, user_count, raw);
  if (flags & 0x10)
    user_samples.insert(user_samples.begin() + static_cast<std::ptrdiff_t>(user_samples.size() / 2),
                        model_samples.begin(), model_samples.end());
  const Sound model(model_samples, model_rate, false);
  const Sound user(user_samples, user_rate, false);

  double shift = -1.0;
  PrepareData(&model.data, &user.data, 2, &shift);
  fuzzfile::Check(std::isfinite(shift) && shift >= 0.0);

  // The segments as one counted array, each name a counted string of exactly its bytes (no
  // terminating zero: the library must go by the count).
  Counted<TPhonSegment> segments(segment_count, static_cast<std::int32_t>(segment_count));
  std::vector<std::vector<char>> names;
  for (std::size_t i = 0; i < segment_count; ++i) {
    TPhonSegment& segment = segments.First()[i];
    segment = TPhonSegment{};
    const SegmentInput& s = inputs[i];
    std::vector<char> name(sizeof(TCountedHead) + s.name.size());
    const TCountedHead head{-1, static_cast<std::int32_t>(s.name.size())};
    std::memcpy(name.data(), &head, sizeof head);
    std::memcpy(name.data() + sizeof head, s.name.data(), s.name.size());
    names.push_back(std::move(name));
    segment.Name = names.back().size() > sizeof head ? names.back().data() + sizeof head : nullptr;
    segment.StartMs = s.start_ms;
    segment.EndMs = s.end_ms;
    segment.Mark = 7;
  }
  TPhonSegment* first = segments.First();
  FillDebugForm(&model.data, &user.data, &first, shift, 1.0);
  for (std::size_t i = 0; i < segment_count; ++i) {
    TPhonSegment& segment = segments.First()[i];
    // Now and then the parts are not those of the segment's times: a caller's times and parts may
    // disagree, and times of no use (not finite, far past the end) still come with a part.
    const bool own_times = (flags & 0x08) == 0;
    const double from_ms = own_times ? segment.StartMs : 0.0, to_ms = own_times ? segment.EndMs : 200.0;
    const Sound model_part(Part(model_samples, model_rate, from_ms, to_ms), 0, true);
    const Sound user_part(Part(user_samples, user_rate, shift + from_ms, shift + to_ms), 0, true);
    ValuationVowel(&model_part.data, &user_part.data, &segment);
    fuzzfile::Check(segment.Mark >= -2 && segment.Mark <= 10);
    fuzzfile::Check(segment.EntriesUsed >= 0 && segment.EntriesUsed <= kPhonSegmentEntries);
  }
  const std::int32_t common = MarkCommon(segment_count == 0 ? nullptr : segments.First());
  fuzzfile::Check(common >= -1 && common <= 10);
  fuzzfile::Check(ValuationMessage() != nullptr);
  return 0;
}
