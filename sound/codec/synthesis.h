#pragma once
// TSintezator: turns the decoded frames of one channel back into samples. Each frame is
// synthesised (or is silence), its head is crossfaded with the tail of the frame before, and a
// block is handed on one frame late, once its tail has been blended into its successor.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "sound/codec/codec_frame.h"
#include "sound/codec/sample_receiver.h"
#include "sound/codec/transform.h"

class TSintezator {
 public:
  using TSampleOutput = std::function<void(std::int32_t channel, const std::int16_t* samples, std::int32_t count)>;

  // Settings stay the caller's and must outlive the synthesiser; the overlap is read from
  // them at every frame, since a stream reader fills them in only when the header arrives.
  TSintezator(const TCoderSettings& settings, std::int32_t channel, std::int32_t rate, TSampleOutput on_output);
  // Output goes to Receiver.PutSamples; the receiver must outlive the synthesiser.
  TSintezator(const TCoderSettings& settings, std::int32_t channel, std::int32_t rate, TSampleReceive& receiver);
  ~TSintezator();
  TSintezator(const TSintezator&) = delete;
  TSintezator& operator=(const TSintezator&) = delete;

  // The caller keeps the frame; what is needed of it is copied. Delivers the block before it.
  bool PutFrame(const TCodecFrame& frame);
  // Delivers the block still held, whole. The destructor does this when the owner has not;
  // an owner that must learn of a failing output calls it first.
  void Finish();

  std::int32_t Channel() const { return channel_; }
  std::int32_t Rate() const { return rate_; }
  // The order of the transform in use, 0 before the first spectral frame.
  std::int32_t TransformOrderInUse() const { return transform_ ? transform_->Order() : 0; }

 private:
  struct THeldBlock {
    std::vector<std::int16_t> Samples;
    std::int32_t Count = 0;  // what is still to be delivered of Samples
  };

  void SynthesizeFrame(const TCodecFrame& frame);
  void CrossFade(THeldBlock& previous, THeldBlock& newest);
  void Output(std::size_t blocks);

  const TCoderSettings* settings_;
  std::int32_t channel_;
  TSampleOutput on_output_;
  std::int32_t rate_;
  std::deque<THeldBlock> held_;
  std::unique_ptr<TFFTObject> transform_;
  std::vector<double> ramp_;       // crossfade weights of the last blend length
  std::vector<double> ramp_rest_;  // 1 - each weight
  std::vector<std::vector<std::int16_t>> spare_samples_;
};
