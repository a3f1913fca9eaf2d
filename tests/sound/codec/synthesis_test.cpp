/*
 * Tests TSintezator, which turns codec frames into 16-bit samples for one channel. It holds each
 * frame's output until the next frame arrives or the synthesiser is finished or destroyed, so the
 * overlap with the next frame can be crossfaded. Collector records every output call with a copy
 * of its samples. Own synthesises a frame alone on a fresh transform to give the reference
 * samples, and Blend recomputes the expected linear crossfade. Most tests count deliveries while
 * the synthesiser is alive and again after its scope closes, so they check both the held output
 * and the output flushed at the end. The last test feeds TAnalizator frames straight into
 * synthesis and requires at least 60 dB signal to noise.
 */
#include "sound/codec/synthesis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "sound/codec/analysis.h"
#include "sound/codec/rounding.h"

namespace {

constexpr double Pi = std::numbers::pi;

// One call of the output callback; the samples are copied out of the pointer the synthesiser
// passes, so later checks don't depend on that buffer.
struct Delivery {
  std::int32_t channel;
  std::vector<std::int16_t> samples;
};

struct Collector {
  std::vector<Delivery> deliveries;
  // The lambda captures this, so the Collector must outlive the synthesiser it is given to and
  // must not be moved while that synthesiser can still call it.
  TSintezator::TSampleOutput Output() {
    return [this](std::int32_t channel, const std::int16_t* samples, std::int32_t count) {
      deliveries.push_back({channel, std::vector<std::int16_t>(samples, samples + count)});
    };
  }
  // Sizes of each delivery in call order, which shows where the synthesiser split its output.
  std::vector<std::int32_t> Counts() const {
    std::vector<std::int32_t> counts;
    for (const Delivery& delivery : deliveries) counts.push_back(static_cast<std::int32_t>(delivery.samples.size()));
    return counts;
  }
};

// Overlap is a percentage of the previous frame's count: 50.0 on a 512-sample frame overlaps 256
// samples.
TCoderSettings Settings(double overlap) {
  TCoderSettings settings{};
  settings.FrameSize = 512;
  settings.Overlap = overlap;
  return settings;
}

// A loud spectral frame of Count samples with NBins + 1 = Count / 2 random bins.
TCodecFrame SpectralFrame(std::int32_t count, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> level(12.0, 40.0);
  std::uniform_real_distribution<double> phase(0.0, 2 * Pi);
  TCodecFrame frame;
  frame.Kind = FrameSpectral;
  frame.Count = count;
  // Count 512 gives NBins 255 and 256 bins; count 2 or 1 gives NBins 0 and a single bin.
  frame.NBins = std::max(count / 2, 1) - 1;
  // The loop runs to NBins inclusive, so Levels and Phases hold NBins + 1 entries.
  for (std::int32_t i = 0; i <= frame.NBins; ++i) {
    frame.Levels.push_back(level(random));
    frame.Phases.push_back(phase(random));
  }
  return frame;
}

TCodecFrame SilenceFrame(std::int32_t count) {
  TCodecFrame frame;
  frame.Kind = FrameSilence;
  frame.Count = count;
  return frame;
}

// The frame's own samples, synthesised alone.
std::vector<std::int16_t> Own(const TCodecFrame& frame) {
  // The transform size follows from Count, so 512 samples use order 9.
  TFFTObject fft(TransformOrder(frame.Count));
  std::vector<std::int16_t> samples(static_cast<std::size_t>(frame.Count));
  fft.Synthesize(samples.data(), frame.Count, frame.Levels, frame.Phases);
  return samples;
}

std::int16_t Blend(std::int16_t newSample, std::int16_t oldSample, std::int64_t i, std::int64_t length) {
  // The weight is worked in long double so that it is exactly 0 at i = 0 and exactly 1 at i =
  // length - 1. With length 256 and i = 255, the result is the new sample alone.
  const double weight = static_cast<double>(static_cast<long double>(i) / static_cast<long double>(length - 1));
  return static_cast<std::int16_t>(sf6::RoundHalfEven(newSample * weight + oldSample * (1 - weight)));
}

}  // namespace

TEST(FrameSynthesis, AFrameIsHeldUntilTheNextOrTheEnd) {
  const TCoderSettings settings = Settings(50.0);
  Collector collector;
  const TCodecFrame frame = SpectralFrame(512, 1);
  {
    TSintezator synthesis(settings, 3, 8000, collector.Output());
    // A single frame is only held; nothing may reach the callback until something ends it.
    EXPECT_TRUE(synthesis.PutFrame(frame));
    EXPECT_TRUE(collector.deliveries.empty());
  }
  // Destroying the synthesiser flushed the held frame whole, on the channel given to the
  // constructor.
  ASSERT_EQ(collector.deliveries.size(), 1u);
  EXPECT_EQ(collector.deliveries[0].channel, 3);
  EXPECT_EQ(collector.deliveries[0].samples, Own(frame));
}

TEST(FrameSynthesis, NothingIsDeliveredWithoutFrames) {
  const TCoderSettings settings = Settings(50.0);
  Collector collector;
  { TSintezator synthesis(settings, 0, 8000, collector.Output()); }
  EXPECT_TRUE(collector.deliveries.empty());
}

TEST(FrameSynthesis, HalfOverlapBlendsTheTailIntoTheNextHead) {
  const TCoderSettings settings = Settings(50.0);
  Collector collector;
  const TCodecFrame first = SpectralFrame(512, 1);
  const TCodecFrame second = SpectralFrame(512, 2);
  const std::vector<std::int16_t> ownFirst = Own(first);
  const std::vector<std::int16_t> ownSecond = Own(second);
  {
    TSintezator synthesis(settings, 0, 8000, collector.Output());
    synthesis.PutFrame(first);
    synthesis.PutFrame(second);
    // The second frame releases only the first 256 samples of the first frame; its last 256 wait
    // to be blended into the second frame's head.
    ASSERT_EQ(collector.Counts(), (std::vector<std::int32_t>{256}));
    EXPECT_EQ(collector.deliveries[0].samples, std::vector<std::int16_t>(ownFirst.begin(), ownFirst.begin() + 256));
  }
  // The final 512 samples are 256 blended samples followed by the second frame's last 256.
  ASSERT_EQ(collector.Counts(), (std::vector<std::int32_t>{256, 512}));
  const std::vector<std::int16_t>& blended = collector.deliveries[1].samples;
  // At i = 0 the weight is 0, so the blend is the old tail alone; at i = 255 the weight is 1, so
  // it is the new head alone.
  EXPECT_EQ(blended[0], ownFirst[256]);
  EXPECT_EQ(blended[255], ownSecond[255]);
  for (std::int64_t i = 0; i < 256; ++i) {
    EXPECT_EQ(blended[static_cast<std::size_t>(i)], Blend(ownSecond[i], ownFirst[256 + i], i, 256)) << i;
  }
  EXPECT_EQ(std::vector<std::int16_t>(blended.begin() + 256, blended.end()),
            std::vector<std::int16_t>(ownSecond.begin() + 256, ownSecond.end()));
}

TEST(FrameSynthesis, NoOverlapDeliversWholeFrames) {
  const TCoderSettings settings = Settings(0.0);
  Collector collector;
  const TCodecFrame first = SpectralFrame(256, 4);
  const TCodecFrame second = SpectralFrame(256, 5);
  {
    TSintezator synthesis(settings, 0, 8000, collector.Output());
    synthesis.PutFrame(first);
    synthesis.PutFrame(second);
  }
  // With zero overlap nothing is held back for blending, so each frame comes out exactly as it was
  // synthesised alone.
  ASSERT_EQ(collector.Counts(), (std::vector<std::int32_t>{256, 256}));
  EXPECT_EQ(collector.deliveries[0].samples, Own(first));
  EXPECT_EQ(collector.deliveries[1].samples, Own(second));
}

TEST(FrameSynthesis, SilenceTakesTheTailOutToZero) {
  const TCoderSettings settings = Settings(25.0);
  Collector collector;
  const TCodecFrame tone = SpectralFrame(256, 6);
  const std::vector<std::int16_t> own = Own(tone);
  {
    TSintezator synthesis(settings, 0, 8000, collector.Output());
    synthesis.PutFrame(tone);
    synthesis.PutFrame(SilenceFrame(256));
    synthesis.PutFrame(tone);
  }
  // 25 % of 256 holds back 64 samples. The tone releases 192. The silence frame releases 192, made
  // of 64 samples fading the tone into zero and 128 zeros, and keeps its own last 64 back. The
  // final tone comes out whole, 256 samples.
  ASSERT_EQ(collector.Counts(), (std::vector<std::int32_t>{192, 192, 256}));
  const std::vector<std::int16_t>& silence = collector.deliveries[1].samples;
  // The silence frame's head uses zero as the new sample, so this is the tone's tail fading from
  // own[192] down to 0.
  for (std::int64_t i = 0; i < 64; ++i) {
    EXPECT_EQ(silence[static_cast<std::size_t>(i)], Blend(0, own[192 + i], i, 64)) << i;
  }
  EXPECT_EQ(std::vector<std::int16_t>(silence.begin() + 64, silence.end()), std::vector<std::int16_t>(128, 0));
  // The tone after it fades in from zero.
  EXPECT_EQ(collector.deliveries[2].samples[0], 0);
  EXPECT_EQ(collector.deliveries[2].samples[63], own[63]);
}

// The overlap comes from the previous frame, so a short block after a full one, an overlap
// of 100 % or more, or a stored overlap that is no number must all stay inside both blocks.
TEST(FrameSynthesis, TheCrossfadeStaysInsideBothBlocks) {
  struct Case {
    double overlap;
    std::vector<std::int32_t> counts;
    std::vector<std::int32_t> delivered;
  };
  // Each entry gives the overlap, the frame counts put in, and the delivery counts. In the first,
  // 50 % of 512 would be 256, but the next block holds only 100, so the overlap drops to 100 and
  // the first frame releases 412. At 100 % the whole first block is held, so it releases 0. A
  // negative or NaN overlap acts as none. With infinity the 256 block is limited by the following
  // 64 block, so it releases 192.
  const std::vector<Case> cases{
      {50.0, {512, 100}, {412, 100}},
      {50.0, {100, 512}, {50, 512}},
      {50.0, {512, 3, 512}, {509, 1, 512}},
      {100.0, {512, 512}, {0, 512}},
      {150.0, {512, 512, 256}, {0, 256, 256}},
      {-20.0, {256, 256}, {256, 256}},
      {std::numeric_limits<double>::quiet_NaN(), {256, 256}, {256, 256}},
      {std::numeric_limits<double>::infinity(), {256, 64}, {192, 64}},
  };
  for (const Case& c : cases) {
    const TCoderSettings settings = Settings(c.overlap);
    Collector collector;
    {
      TSintezator synthesis(settings, 0, 8000, collector.Output());
      std::uint32_t seed = 10;
      // Incrementing the seed makes each frame's bins differ.
      for (std::int32_t count : c.counts) synthesis.PutFrame(SpectralFrame(count, seed++));
    }
    EXPECT_EQ(collector.Counts(), c.delivered) << "overlap " << c.overlap;
  }
}

// Two samples at 50 % overlap blend one sample: it takes the two blocks in equal parts.
TEST(FrameSynthesis, AOneSampleCrossfadeTakesBothBlocksEqually) {
  const TCoderSettings settings = Settings(50.0);
  Collector collector;
  const TCodecFrame first = SpectralFrame(2, 20);
  const TCodecFrame second = SpectralFrame(16, 21);
  const std::vector<std::int16_t> ownFirst = Own(first);
  const std::vector<std::int16_t> ownSecond = Own(second);
  {
    TSintezator synthesis(settings, 0, 8000, collector.Output());
    synthesis.PutFrame(first);
    synthesis.PutFrame(second);
  }
  ASSERT_EQ(collector.Counts(), (std::vector<std::int32_t>{1, 16}));
  EXPECT_EQ(collector.deliveries[0].samples[0], ownFirst[0]);
  // One blended sample has the weight 1/2, so the expectation is the rounded plain mean rather
  // than Blend, whose i / (length - 1) has no value at length 1.
  EXPECT_EQ(collector.deliveries[1].samples[0], sf6::RoundHalfEven((ownFirst[1] + ownSecond[0]) / 2.0));
}

// Count picks the transform order; bins the frame does not hold are taken as removed rather
// than read from beyond its arrays.
TEST(FrameSynthesis, ACountBeyondTheFramesBinsReadsOnlyWhatItHolds) {
  const TCoderSettings settings = Settings(0.0);
  TCodecFrame wide = SpectralFrame(512, 30);  // 256 bins
  wide.Count = 4095;                          // order 12 wants 2048
  TCodecFrame claims = SpectralFrame(512, 30);
  // NBins claims far more bins than the arrays hold; the output must match the frame's true 256
  // bins.
  claims.NBins = 5000;
  TCodecFrame noArrays;
  // A frame with no body and no arrays, whatever NBins says, yields only zeros of its Count.
  noArrays.Kind = FrameNoBody;
  noArrays.Count = 300;
  noArrays.NBins = 255;
  Collector collector;
  {
    TSintezator synthesis(settings, 0, 8000, collector.Output());
    synthesis.PutFrame(wide);
    EXPECT_EQ(synthesis.TransformOrderInUse(), 12);
    synthesis.PutFrame(claims);
    synthesis.PutFrame(noArrays);
  }
  ASSERT_EQ(collector.Counts(), (std::vector<std::int32_t>{4095, 512, 300}));

  // The expected output of wide comes from filling bins 256 to 2047 with kRemovedLevel at phase Pi
  // / 2, matching what the synthesiser assumed for them.
  TCodecFrame padded = wide;
  padded.NBins = 2047;
  padded.Levels.resize(2048, kRemovedLevel);
  padded.Phases.resize(2048, Pi / 2);
  EXPECT_EQ(collector.deliveries[0].samples, Own(padded));
  EXPECT_EQ(collector.deliveries[1].samples, Own(SpectralFrame(512, 30)));
  EXPECT_EQ(collector.deliveries[2].samples, std::vector<std::int16_t>(300, 0));
}

// Frames of no samples have no order (no Log2(0)); silence, however long, needs no transform.
TEST(FrameSynthesis, EmptyFramesAndLongSilenceNeedNoTransform) {
  const TCoderSettings settings = Settings(50.0);
  Collector collector;
  {
    TSintezator synthesis(settings, 0, 8000, collector.Output());
    TCodecFrame empty = SpectralFrame(16, 40);
    empty.Count = 0;
    synthesis.PutFrame(empty);
    synthesis.PutFrame(SilenceFrame(65535));
    TCodecFrame negative = SilenceFrame(-7);
    synthesis.PutFrame(negative);
    // Neither an empty frame nor a silence frame of any length has created a transform yet.
    EXPECT_EQ(synthesis.TransformOrderInUse(), 0);
    synthesis.PutFrame(SpectralFrame(100, 41));
    // A count of 100 picks order 7, a 128-point transform.
    EXPECT_EQ(synthesis.TransformOrderInUse(), 7);
    synthesis.PutFrame(SilenceFrame(65535));
    // Silence after it leaves the existing transform in place.
    EXPECT_EQ(synthesis.TransformOrderInUse(), 7);
  }
  // The empty frame releases 0 samples and the long silence comes out whole, because the next
  // frame, of count -7, allows no overlap. The -7 frame releases 0. The 100-sample frame releases
  // 50 and holds 50 for the last silence, which is flushed whole at the end.
  ASSERT_EQ(collector.Counts(), (std::vector<std::int32_t>{0, 65535, 0, 50, 65535}));
  EXPECT_EQ(collector.deliveries[1].samples, std::vector<std::int16_t>(65535, 0));
}

TEST(FrameSynthesis, ItCanFeedASampleReceiver) {
  struct Receiver : TSampleReceive {
    std::vector<std::int16_t> samples;
    std::int32_t lastChannel = -1;
    std::int32_t PutSamples(std::int32_t channel, const std::int16_t* data, std::int32_t count) override {
      lastChannel = channel;
      samples.insert(samples.end(), data, data + count);
      Advance(count);
      return 0;
    }
  };
  const TCoderSettings settings = Settings(50.0);
  Receiver receiver;
  TSintezator synthesis(settings, 1, 8000, receiver);
  synthesis.PutFrame(SpectralFrame(64, 50));
  synthesis.PutFrame(SpectralFrame(64, 51));
  // Of two 64-sample frames at 50 %, only the first 32 samples have been delivered, and Advance
  // moved the receiver's Position by that many.
  EXPECT_EQ(receiver.Position(), 32);
  // Finish flushes the held 32 and the whole second frame, giving 32 + 64 = 96 without destroying
  // the synthesiser.
  synthesis.Finish();
  EXPECT_EQ(receiver.Position(), 96);
  EXPECT_EQ(receiver.lastChannel, 1);
}

namespace {

// Runs samples through analysis and synthesis as the coder frames them: whole frames that
// overlap by Round(FrameSize x Overlap / 100).
std::vector<std::int16_t> RoundTrip(const std::vector<std::int16_t>& input, std::int32_t frameSize, double overlap) {
  TCoderSettings settings{};
  settings.FrameSize = frameSize;
  settings.Overlap = overlap;
  std::vector<std::int16_t> output;
  TSintezator synthesis(settings, 0, 8000, [&output](std::int32_t, const std::int16_t* samples, std::int32_t count) {
    output.insert(output.end(), samples, samples + count);
  });
  // Each analysed frame goes straight to synthesis, so synthesis receives the frames in the same
  // order and with the same overlap.
  TAnalizator analysis(settings, 1, 8000,
                       [&synthesis](std::int32_t, TCodecFrame& frame) { synthesis.PutFrame(frame); });
  // At 2048 samples and 25 %, the overlap is 512 and the frames start 1536 apart.
  const std::size_t step = static_cast<std::size_t>(frameSize - sf6::RoundToInt32(frameSize * overlap / 100));
  // Only whole frames are analysed; any tail shorter than frameSize is dropped.
  for (std::size_t start = 0; start + static_cast<std::size_t>(frameSize) <= input.size(); start += step) {
    TCodecFrame frame;
    frame.Kind = FrameSpectral;
    frame.Count = frameSize;
    analysis.Analyse(0, input.data() + start, frame);
  }
  // Finish releases the last held frame, without which the output would be short by that frame.
  synthesis.Finish();
  return output;
}

// Returns 10 log10 of signal energy over error energy, so 60 dB means the error holds a millionth
// of the signal's energy. It reads output at every input index, so callers check that the sizes
// match first.
double SignalToNoise(const std::vector<std::int16_t>& input, const std::vector<std::int16_t>& output) {
  double signal = 0;
  double noise = 0;
  for (std::size_t i = 0; i < input.size(); ++i) {
    signal += static_cast<double>(input[i]) * input[i];
    const double error = static_cast<double>(output[i]) - input[i];
    noise += error * error;
  }
  return 10 * std::log10(signal / noise);
}

}  // namespace

// Each frame loses only its component at half the sample rate, which a frame of band-limited
// sound still holds a little of (its ends do not meet); at 2048 points that stays 60 dB down.
TEST(FrameSynthesis, AnalysisThenSynthesisReconstructsBandLimitedSound) {
  constexpr std::int32_t frameSize = 2048;
  for (double overlap : {0.0, 25.0, 50.0}) {
    const std::size_t step = static_cast<std::size_t>(frameSize - sf6::RoundToInt32(frameSize * overlap / 100));
    // Eleven frames, starting at 0, step, up to 10 × step, end exactly at length, so the round
    // trip covers every input sample.
    const std::size_t length = frameSize + 10 * step;
    std::vector<std::int16_t> sine(length);
    std::vector<std::int16_t> chirp(length);
    std::vector<double> sum(length, 0.0);
    for (std::size_t n = 0; n < length; ++n) {
      const double t = static_cast<double>(n);
      sine[n] = static_cast<std::int16_t>(std::nearbyint(20000 * std::sin(2 * Pi * 0.0537 * t + 0.3)));
      // From 0.005 to 0.4 of the sample rate.
      chirp[n] = static_cast<std::int16_t>(
          std::nearbyint(20000 * std::sin(2 * Pi * (0.005 * t + 0.5 * 0.395 * t * t / static_cast<double>(length)))));
    }
    // Noise below 0.45 of the sample rate: 300 sines of random frequency, amplitude and phase.
    std::mt19937 random(1);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int k = 0; k < 300; ++k) {
      const double frequency = 0.45 * unit(random);
      const double amplitude = unit(random);
      const double phase = 2 * Pi * unit(random);
      for (std::size_t n = 0; n < length; ++n)
        sum[n] += amplitude * std::sin(2 * Pi * frequency * static_cast<double>(n) + phase);
    }
    double peak = 0;
    // Dividing by the peak puts the loudest summed value at ±20000, inside the 16-bit range.
    for (double value : sum) peak = std::max(peak, std::fabs(value));
    std::vector<std::int16_t> noise(length);
    for (std::size_t n = 0; n < length; ++n)
      noise[n] = static_cast<std::int16_t>(std::nearbyint(sum[n] / peak * 20000));

    // Pointers are used so that the three signals are not copied into the pairs.
    for (const auto& [name, input] :
         {std::pair{"sine", &sine}, std::pair{"chirp", &chirp}, std::pair{"noise", &noise}}) {
      const std::vector<std::int16_t> output = RoundTrip(*input, frameSize, overlap);
      // The analysis frames tile the input exactly, so the output must have the same number of
      // samples before SignalToNoise compares them one by one.
      ASSERT_EQ(output.size(), input->size()) << name;
      EXPECT_GE(SignalToNoise(*input, output), 60.0) << name << " at overlap " << overlap;
    }
  }
}
