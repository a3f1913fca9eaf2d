// TSintezator: decoded frames back into samples, crossfaded and handed on one frame late.
#include "sound/codec/synthesis.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <span>
#include <utility>

#include "sound/codec/rounding.h"

TSintezator::TSintezator(const TCoderSettings& settings, std::int32_t channel, std::int32_t rate,
                         TSampleOutput on_output)
    : settings_(&settings), channel_(channel), on_output_(std::move(on_output)), rate_(rate) {}

TSintezator::TSintezator(const TCoderSettings& settings, std::int32_t channel, std::int32_t rate,
                         TSampleReceive& receiver)
    : TSintezator(settings, channel, rate,
                  [&receiver](std::int32_t out_channel, const std::int16_t* samples, std::int32_t count) {
                    receiver.PutSamples(out_channel, samples, count);
                  }) {}

TSintezator::~TSintezator() {
  // A destructor has no way to report a failing output; owners that care call Finish first.
  try {
    Finish();
  } catch (...) {}
}

bool TSintezator::PutFrame(const TCodecFrame& frame) {
  SynthesizeFrame(frame);
  if (held_.size() >= 2) Output(held_.size() - 1);
  return true;
}

void TSintezator::Finish() { Output(held_.size()); }

void TSintezator::SynthesizeFrame(const TCodecFrame& frame) {
  THeldBlock block;
  const std::int32_t count = std::max(frame.Count, 0);
  // The arrays of blocks already delivered are used again, so that a stream allocates none.
  if (!spare_samples_.empty()) {
    block.Samples = std::move(spare_samples_.back());
    spare_samples_.pop_back();
  }
  block.Samples.resize(static_cast<std::size_t>(count));
  const bool has_spectrum = frame.Kind == FrameSpectral || frame.Kind == FrameSpectral2 || frame.Kind == FrameNoBody;
  // Silence and empty frames are all zeros and need no transform; a long silence run would
  // otherwise ask for an order beyond the tables. Synthesis writes every sample of the others.
  if (!has_spectrum || count == 0) {
    std::fill(block.Samples.begin(), block.Samples.end(), std::int16_t{0});
  } else {
    const std::int32_t order = std::clamp(TransformOrder(count), TFFTObject::kMinOrder, TFFTObject::kMaxOrder);
    if (!transform_ || transform_->Order() != order) transform_ = std::make_unique<TFFTObject>(order);
    // Only the bins the frame really holds are read; the transform takes the rest as removed.
    const std::size_t held = std::min(frame.Levels.size(), frame.Phases.size());
    const std::size_t bins = frame.NBins < 0 ? 0 : std::min(static_cast<std::size_t>(frame.NBins) + 1, held);
    transform_->Synthesize(block.Samples.data(), count, std::span<const double>(frame.Levels.data(), bins),
                           std::span<const double>(frame.Phases.data(), bins));
  }
  block.Count = count;
  held_.push_back(std::move(block));
  if (held_.size() >= 2) CrossFade(held_[held_.size() - 2], held_.back());
}

void TSintezator::CrossFade(THeldBlock& previous, THeldBlock& newest) {
  const std::int32_t previous_count = previous.Count;
  const double wanted = sf6::RoundHalfEven(static_cast<double>(previous_count) * settings_->Overlap / 100);
  // The overlap belongs to the previous frame; a short block after a full one, or an overlap
  // of 100 % and more, must not reach outside either block.
  const std::int64_t room = std::min<std::int64_t>({previous_count, static_cast<std::int64_t>(previous.Samples.size()),
                                                    static_cast<std::int64_t>(newest.Samples.size())});
  std::int64_t length = 0;
  if (wanted > 0) length = wanted >= static_cast<double>(room) ? room : static_cast<std::int64_t>(wanted);

  const std::int16_t* tail = previous.Samples.data() + (previous_count - length);
  std::int16_t* head = newest.Samples.data();
  // The ramp is the same for every frame of a stream, so it is worked out once per length.
  if (static_cast<std::int64_t>(ramp_.size()) != length) {
    ramp_.resize(static_cast<std::size_t>(length));
    ramp_rest_.resize(static_cast<std::size_t>(length));
    for (std::int64_t i = 0; i < length; ++i) {
      // One blended sample has no ramp to lie on; it takes both blocks in equal parts.
      const double weight =
          length == 1 ? 0.5 : static_cast<double>(static_cast<long double>(i) / static_cast<long double>(length - 1));
      ramp_[static_cast<std::size_t>(i)] = weight;
      ramp_rest_[static_cast<std::size_t>(i)] = 1 - weight;
    }
  }
  const double* const weights = ramp_.data();
  const double* const rests = ramp_rest_.data();
  std::int64_t i = 0;
#if defined(__SSE2__)
  // Four samples at a time, each lane as the loop below: the same products, sum and rounding
  // (RoundClamped's 1.5 x 2^52 rounding, which a blend of two 16-bit samples never leaves, then
  // the pins, after which packing to 16 bits changes nothing).
  const __m128d shift = _mm_set1_pd(0x1.8p52);
  const __m128d low = _mm_set1_pd(-32768.0);
  const __m128d high = _mm_set1_pd(32767.0);
  const auto blend_pair = [&](__m128i head_pair, __m128i tail_pair, std::int64_t at) {
    const __m128d blended = _mm_add_pd(_mm_mul_pd(_mm_cvtepi32_pd(head_pair), _mm_loadu_pd(weights + at)),
                                       _mm_mul_pd(_mm_cvtepi32_pd(tail_pair), _mm_loadu_pd(rests + at)));
    const __m128d rounded = _mm_sub_pd(_mm_add_pd(blended, shift), shift);
    return _mm_cvttpd_epi32(_mm_min_pd(_mm_max_pd(rounded, low), high));
  };
  for (; i + 4 <= length; i += 4) {
    const __m128i zero = _mm_setzero_si128();
    // Sign-extended to 32 bits: each sample into the high half of a lane, shifted down.
    const __m128i head_wide =
        _mm_srai_epi32(_mm_unpacklo_epi16(zero, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(head + i))), 16);
    const __m128i tail_wide =
        _mm_srai_epi32(_mm_unpacklo_epi16(zero, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(tail + i))), 16);
    const __m128i front = blend_pair(head_wide, tail_wide, i);
    const __m128i back = blend_pair(_mm_srli_si128(head_wide, 8), _mm_srli_si128(tail_wide, 8), i + 2);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(head + i), _mm_packs_epi32(_mm_unpacklo_epi64(front, back), zero));
  }
#endif
  for (; i < length; ++i) {
    const double blended = head[i] * weights[i] + tail[i] * rests[i];
    head[i] = static_cast<std::int16_t>(sf6::RoundClamped(blended, -32768, 32767));
  }
  previous.Count = static_cast<std::int32_t>(previous_count - length);
}

void TSintezator::Output(std::size_t blocks) {
  for (std::size_t i = 0; i < blocks && !held_.empty(); ++i) {
    // Taken off the list before it is handed on, so that a failing receiver does not get the
    // same block twice.
    THeldBlock block = std::move(held_.front());
    held_.pop_front();
    if (on_output_) on_output_(channel_, block.Samples.data(), block.Count);
    if (spare_samples_.size() < 2) spare_samples_.push_back(std::move(block.Samples));
  }
}
