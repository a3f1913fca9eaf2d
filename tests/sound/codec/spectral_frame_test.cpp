/*
 * Tests TSpectrCodec, which codes the body of one spectral frame. Levels are quantised to a grid
 * of 2^GridOrder steps over LevelRange, and the coded (step, bin) cells are written as a quadtree
 * of flag bits. Then come phases for up to MaxPhases coded bins in (step, bin) order, with bin 0
 * in 1 bit and the others in PhaseBits bits. SpectrFixture encodes frames into a TBitModel and
 * decodes them with an optional bit limit. ExpectedDecoding and TTreeReading model the quantisers
 * and the tree independently, and the tests compare the decoder's output against them. Further
 * tests cover the static quantiser functions, resumable decoding from a TMemReceiver, and the
 * refusal of sizes the tree cannot split.
 */
#include "sound/codec/spectral_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <random>
#include <string>

#include "bit_transport_model.h"
#include "sound/codec/sf6_codec_error.h"

namespace {

constexpr double Pi = std::numbers::pi;

// FrameSize is fixed at 256; the other fields of the settings keep their default values.
TCoderSettings Settings(std::int32_t gridOrder, std::int32_t phaseBits, std::int32_t maxPhases,
                        std::int32_t levelRange) {
  TCoderSettings settings{};
  settings.FrameSize = 256;
  settings.GridOrder = gridOrder;
  settings.PhaseBits = phaseBits;
  settings.MaxPhases = maxPhases;
  settings.LevelRange = levelRange;
  return settings;
}

// The count is twice the number of bins and NBins is the highest bin index. Four levels, for
// example, give Count 8 and NBins 3.
TCodecFrame Spectral(std::vector<double> levels, std::vector<double> phases) {
  TCodecFrame frame;
  frame.Count = static_cast<std::int32_t>(2 * levels.size());
  frame.Kind = FrameSpectral;
  frame.NBins = static_cast<std::int32_t>(levels.size()) - 1;
  frame.Levels = std::move(levels);
  frame.Phases = std::move(phases);
  return frame;
}

// Writes frames into a bit model through a spectral coder and reads them back.
struct SpectrFixture {
  TCoderSettings settings;
  TBitModel stream;
  // The coder adds to this counter through a reference, so it builds up over every Encode on the
  // fixture.
  std::int64_t bits = 0;

  explicit SpectrFixture(const TCoderSettings& s) : settings(s) {}

  // Each call adds to the same stream through a new writer and coder.
  void Encode(const TCodecFrame& frame) {
    TModelWriter writer(stream);
    TSpectrCodec coder(settings, writer, bits);
    coder.EncodeFrame(frame);
  }
  // Decodes one frame of NBins from the first Limit bits, like a file reader.
  bool Decode(std::int32_t nbins, TCodecFrame& frame, std::int64_t limit = -1) {
    TModelReader reader(stream, limit < 0 ? stream.Size() : limit);
    std::int64_t readBits = 0;
    TSpectrCodec coder(settings, reader, readBits);
    // The frame is reset, then Kind and NBins are set, because the decoder takes the number of
    // bins from the frame it fills. A new coder each time means decoding always starts at bit 0.
    frame = TCodecFrame{};
    frame.Kind = FrameSpectral;
    frame.NBins = nbins;
    return coder.DecodeFrame(frame);
  }
};

// The decoder's result computed independently from the frame and the settings.
TCodecFrame ExpectedDecoding(const TCodecFrame& frame, const TCoderSettings& s) {
  // Step size is LevelRange / 2^GridOrder; 60 dB over order 5 gives 1.875 dB.
  const int steps = 1 << s.GridOrder;
  const double step = s.LevelRange / static_cast<double>(steps);
  TCodecFrame expected =
      Spectral(std::vector<double>(frame.Levels.size(), 512.0), std::vector<double>(frame.Levels.size(), Pi / 2));
  std::vector<std::pair<int, int>> coded;  // (step, bin)
  for (std::size_t b = 0; b < frame.Levels.size(); ++b) {
    // nearbyint rounds ties to even under the default rounding mode. A NaN or infinite level fails
    // the range test, so it stays at the removed marker 512.
    const double q = std::nearbyint(frame.Levels[b] / step);
    if (q >= 0 && q < steps) {
      coded.emplace_back(static_cast<int>(q), static_cast<int>(b));
      expected.Levels[b] = q * s.LevelRange / steps;
    }
  }
  // Sorting by (step, bin) gives the order in which phases are coded: lowest step first, and bins
  // in ascending order within a step.
  std::sort(coded.begin(), coded.end());
  for (std::size_t i = 0; i < coded.size() && static_cast<std::int32_t>(i) < s.MaxPhases; ++i) {
    const int b = coded[i].second;
    // Bin 0 has a 1-bit phase. Other bins use PhaseBits.
    const int width = b == 0 ? 1 : s.PhaseBits;
    const double codes = std::ldexp(1.0, width);
    const double q =
        std::fmod(std::nearbyint(frame.Phases[static_cast<std::size_t>(b)] / (2 * Pi / (codes - 1)) + 0.5), codes);
    double phase = q / (codes - 1) * 2 * Pi;
    // In 1 bit, code 1 decodes to 2 Pi, and bin 0 reports that as Pi.
    if (b == 0 && std::abs(phase - 2 * Pi) < 0.001) phase = Pi;
    expected.Phases[static_cast<std::size_t>(b)] = phase;
  }
  return expected;
}

TCodecFrame RandomFrame(std::mt19937& random, std::int32_t bins, std::int32_t levelRange) {
  // Levels go a little below 0 and up to 10 above the range, so some fall off each end of the
  // grid. About one bin in three is removed.
  std::uniform_real_distribution<double> level(-2.0, levelRange + 10.0);
  std::uniform_real_distribution<double> phase(0.0, 2 * Pi);
  std::vector<double> levels(static_cast<std::size_t>(bins)), phases(static_cast<std::size_t>(bins));
  for (std::int32_t b = 0; b < bins; ++b) {
    const bool removed = random() % 3 == 0;
    levels[static_cast<std::size_t>(b)] = removed ? 512.0 : level(random);
    phases[static_cast<std::size_t>(b)] = removed ? Pi / 2 : phase(random);
  }
  return Spectral(levels, phases);
}

}  // namespace

TEST(SpectrCodec, FourByFourMapCodesItsTreeAndPhasesInStepOrder) {
  // Bins 0..3 on steps 1, none, 3 and 0 of a 4-step grid of 4 dB steps.
  SpectrFixture fixture(Settings(2, 4, 10, 16));
  const TCodecFrame frame = Spectral({4.0, 512.0, 12.0, 0.0}, {Pi, Pi / 2, 1.0, 2.0});
  fixture.Encode(frame);
  // 16 tree bits, then phases in step order: bin 3 (step 0) in 4 bits, bin 0 (step 1) in 1 bit and
  // bin 2 (step 3) in 4 bits, 25 bits in all.
  ASSERT_EQ(fixture.stream.Size(), 16 + 4 + 1 + 4);
  EXPECT_EQ(fixture.stream.Text(0, 16), "1101001001000010");
  // Phases: bin 3 (step 0) in 4 bits, bin 0 (step 1) in 1 bit, bin 2 (step 3) in 4 bits.
  EXPECT_EQ(fixture.stream.Field(16, 4), TSpectrCodec::PhaseCode(2.0, 4));
  EXPECT_EQ(fixture.stream.Field(20, 1), 1u);
  EXPECT_EQ(fixture.stream.Field(21, 4), TSpectrCodec::PhaseCode(1.0, 4));
  EXPECT_EQ(fixture.bits, 25);

  TCodecFrame decoded;
  ASSERT_TRUE(fixture.Decode(3, decoded));
  EXPECT_EQ(decoded.Levels, (std::vector<double>{4.0, 512.0, 12.0, 0.0}));
  // Bin 0's phase Pi gives code 1 in 1 bit, which decodes back to Pi.
  EXPECT_EQ(decoded.Phases[0], Pi);
  EXPECT_EQ(decoded.Phases[1], Pi / 2);
}

TEST(SpectrCodec, AFrameWithNoCodedBinCostsTheTopLevelFlags) {
  // 128 bins by 32 steps split into four quadrants of 64 bins by 16 steps. An empty frame is
  // therefore just the four zero flags of the top level.
  SpectrFixture fixture(Settings(5, 4, 20, 60));
  const TCodecFrame frame = Spectral(std::vector<double>(128, 512.0), std::vector<double>(128, Pi / 2));
  fixture.Encode(frame);
  EXPECT_EQ(fixture.stream.Text(0, fixture.stream.Size()), "0000");
  TCodecFrame decoded;
  ASSERT_TRUE(fixture.Decode(127, decoded));
  EXPECT_EQ(decoded.Levels, frame.Levels);
  EXPECT_EQ(decoded.Phases, frame.Phases);
}

TEST(SpectrCodec, LevelGrid) {
  struct Case {
    double Level;
    std::int32_t Step;  // -1: not coded
    double Decoded;
  };
  // GridOrder 5 over 60 dB: steps of 1.875 dB.
  const Case cases[] = {
      {10.0, 5, 9.375},                           // Round(5.33)
      {59.5, -1, 512.0},                          // Round(31.73) = 32 is off the grid
      {58.0, 31, 58.125},                         // the weakest step
      {0.9375, 0, 0.0},                           // 0.5 rounds to the even 0
      {2.8125, 2, 3.75},                          // 1.5 rounds to the even 2
      {-0.9, 0, 0.0},                             // slightly above full scale still codes at step 0
      {-1.0, -1, 512.0},     {512.0, -1, 512.0},  // removed
      {INFINITY, -1, 512.0}, {NAN, -1, 512.0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TSpectrCodec::LevelStep(c.Level, 5, 60), c.Step) << c.Level;
    // MaxPhases 0 codes no phases, so only the level of bin 3 decides what is written.
    SpectrFixture fixture(Settings(5, 4, 0, 60));
    std::vector<double> levels(8, 512.0);
    levels[3] = c.Level;
    fixture.Encode(Spectral(levels, std::vector<double>(8, 0.0)));
    TCodecFrame decoded;
    ASSERT_TRUE(fixture.Decode(7, decoded));
    EXPECT_EQ(decoded.Levels[3], c.Decoded) << c.Level;
  }
}

TEST(SpectrCodec, PhaseQuantiser) {
  struct Case {
    double Phase;
    std::int32_t Bits;
    std::uint32_t Code;
  };
  const double turn = 2 * Pi;
  // With 4 bits there are 16 codes, and one unit is a turn divided by 15.
  const double unit4 = turn / 15;
  const Case cases[] = {
      {0.0, 1, 0},
      {Pi, 1, 1},
      {1.0, 4, 3},  // Round(1.0 / 0.41888 + 0.5) = Round(2.887)
      {0.0, 4, 0},
      // Whole units land on halves, which go to the even neighbour.
      {unit4, 4, 2},
      {2 * unit4, 4, 2},
      {3 * unit4, 4, 4},
      {14 * unit4, 4, 14},
      // A full turn would be 2^Bits, one more than the field holds; it wraps to 0, the same angle.
      {turn, 1, 0},
      {turn, 4, 0},
      {turn, 15, 0},
      {turn - 0.5 * unit4, 4, 15},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TSpectrCodec::PhaseCode(c.Phase, c.Bits), c.Code) << c.Phase << " in " << c.Bits << " bits";
  }
  // Nothing close to a full turn leaves its field.
  for (std::int32_t bits = 1; bits <= 15; ++bits) {
    // Walks down 64 representable doubles from a full turn for each width and checks that every
    // code stays below 2^bits.
    double phase = turn;
    for (int ulp = 0; ulp < 64; ++ulp, phase = std::nextafter(phase, 0.0)) {
      EXPECT_LT(TSpectrCodec::PhaseCode(phase, bits), 1u << bits) << bits << " bits, " << ulp << " ulp below";
    }
  }
  // Code 3 of 4 bits is 3 / 15 x 2 Pi, about 1.2566.
  EXPECT_NEAR(TSpectrCodec::PhaseOfCode(3, 4), 1.2566, 1e-4);
  // The static decoder itself gives 2 Pi for code 1 in 1 bit; the remapping to Pi happens only for
  // bin 0 inside a frame.
  EXPECT_EQ(TSpectrCodec::PhaseOfCode(1, 1), 2 * Pi);
}

TEST(SpectrCodec, PhasesNearAFullTurnStayInTheirField) {
  for (std::int32_t bits = 1; bits <= 15; ++bits) {
    SpectrFixture fixture(Settings(2, bits, 10, 16));
    // Bins 1, 2 and 3 on steps 0, 1 and 2; bin 3 shows that the fields after them stay in step.
    fixture.Encode(Spectral({512.0, 0.0, 4.0, 8.0}, {Pi / 2, 2 * Pi, std::nextafter(2 * Pi, 0.0), 1.0}));
    // 16 tree bits plus one phase field for each of the three coded bins. A phase code that
    // spilled past its width would change this total.
    EXPECT_EQ(fixture.stream.Size(), 4 + 4 + 4 + 4 + 3 * bits) << bits;
    TCodecFrame decoded;
    ASSERT_TRUE(fixture.Decode(3, decoded));
    // A phase at or just below a full turn may decode to either end of the circle, since both
    // stand for the same angle.
    EXPECT_TRUE(decoded.Phases[1] == 0.0 || decoded.Phases[1] == 2 * Pi) << bits;
    EXPECT_TRUE(decoded.Phases[2] == 0.0 || decoded.Phases[2] == 2 * Pi) << bits;
    EXPECT_EQ(decoded.Phases[3], TSpectrCodec::PhaseOfCode(TSpectrCodec::PhaseCode(1.0, bits), bits)) << bits;
  }
}

TEST(SpectrCodec, BinZeroHasAOneBitPhase) {
  for (const double phase : {0.0, Pi}) {
    SpectrFixture fixture(Settings(2, 4, 10, 16));
    fixture.Encode(Spectral({0.0, 512.0, 512.0, 512.0}, {phase, 0, 0, 0}));
    // Bin 0 is the only coded bin, so its 1-bit phase is the last bit of the stream.
    EXPECT_EQ(fixture.stream.Field(fixture.stream.Size() - 1, 1), phase == 0.0 ? 0u : 1u);
    TCodecFrame decoded;
    ASSERT_TRUE(fixture.Decode(3, decoded));
    EXPECT_EQ(decoded.Phases[0], phase);
  }
}

TEST(SpectrCodec, OnlyMaxPhasesPhasesAreCoded) {
  // All three coded bins sit on step 0. Ordered by bin, only bins 1 and 2 get a phase; bin 3 keeps
  // its level but its phase stays at Pi / 2.
  SpectrFixture fixture(Settings(2, 4, 2, 16));
  fixture.Encode(Spectral({512.0, 0.0, 0.0, 0.0}, {0, 1.0, 2.0, 3.0}));
  TCodecFrame decoded;
  ASSERT_TRUE(fixture.Decode(3, decoded));
  // PhaseCode(1.0, 4) is 3, which decodes to about 1.2566.
  EXPECT_NEAR(decoded.Phases[1], 1.2566, 1e-4);
  EXPECT_NE(decoded.Phases[2], Pi / 2);
  EXPECT_EQ(decoded.Phases[3], Pi / 2);
  EXPECT_EQ(decoded.Levels[3], 0.0);
}

TEST(SpectrCodec, ACutStreamFailsAndLeavesNoArrays) {
  SpectrFixture fixture(Settings(5, 4, 20, 60));
  std::mt19937 random(3);
  fixture.Encode(RandomFrame(random, 128, 60));
  // Every limit shorter than the full frame must fail. The frame's arrays are left empty rather
  // than partly filled.
  for (std::int64_t limit = 0; limit < fixture.stream.Size(); ++limit) {
    TCodecFrame decoded;
    ASSERT_FALSE(fixture.Decode(127, decoded, limit)) << limit;
    EXPECT_TRUE(decoded.Levels.empty());
    EXPECT_TRUE(decoded.Phases.empty());
  }
}

TEST(SpectrCodec, RandomFramesDecodeAsTheGridAndQuantiserSay) {
  struct Case {
    std::int32_t Bins, GridOrder, PhaseBits, MaxPhases, LevelRange;
  };
  const Case cases[] = {
      {8, 0, 1, 100, 60},        {8, 3, 7, 3, 40},      {128, 5, 4, 20, 60}, {256, 4, 6, 0, 90},
      {1024, 6, 15, 65535, 255}, {512, 10, 3, 40, 120}, {16, 15, 4, 5, 255},
  };
  std::mt19937 random(5);
  for (const Case& c : cases) {
    const TCoderSettings settings = Settings(c.GridOrder, c.PhaseBits, c.MaxPhases, c.LevelRange);
    // One encoder and one decoder for a run of frames, so that the decoder's map is reused.
    SpectrFixture fixture(settings);
    std::vector<TCodecFrame> frames;
    {
      TModelWriter writer(fixture.stream);
      TSpectrCodec coder(settings, writer, fixture.bits);
      for (int i = 0; i < 12; ++i) {
        frames.push_back(RandomFrame(random, c.Bins, c.LevelRange));
        coder.EncodeFrame(frames.back());
      }
    }
    // The shared counter ends equal to the stream size, so the coder counts every bit it writes.
    EXPECT_EQ(fixture.bits, fixture.stream.Size());
    TModelReader reader(fixture.stream, fixture.stream.Size());
    std::int64_t readBits = 0;
    TSpectrCodec decoder(settings, reader, readBits);
    for (const TCodecFrame& frame : frames) {
      TCodecFrame decoded;
      decoded.Kind = FrameSpectral;
      decoded.NBins = c.Bins - 1;
      ASSERT_TRUE(decoder.DecodeFrame(decoded));
      const TCodecFrame expected = ExpectedDecoding(frame, settings);
      ASSERT_EQ(decoded.Levels, expected.Levels) << c.Bins << " bins, grid order " << c.GridOrder;
      ASSERT_EQ(decoded.Phases, expected.Phases) << c.Bins << " bins, grid order " << c.GridOrder;
    }
    // The decoder read exactly what the encoder wrote, with no bits left over and none past the
    // end.
    EXPECT_EQ(readBits, fixture.stream.Size());
  }
}

TEST(SpectrCodec, AResumableDecoderContinuesWhereTheBitsRanOut) {
  const TCoderSettings settings = Settings(5, 4, 20, 60);
  SpectrFixture fixture(settings);
  std::mt19937 random(9);
  std::vector<TCodecFrame> frames;
  {
    TModelWriter writer(fixture.stream);
    TSpectrCodec coder(settings, writer, fixture.bits);
    for (int i = 0; i < 5; ++i) {
      frames.push_back(RandomFrame(random, 128, 60));
      coder.EncodeFrame(frames.back());
    }
  }
  TMemReceiver receiver;
  std::int64_t readBits = 0;
  // The extra true argument builds the decoder over a receiver, so a frame can be continued across
  // calls as bits arrive.
  TSpectrCodec decoder(settings, receiver, readBits, true);
  std::size_t next = 0;
  for (std::int64_t bit = 0; bit < fixture.stream.Size(); ++bit) {
    // One bit per block, placed in the top bit of a word, so that every call to DecodeFrame sees a
    // single new bit.
    const std::uint32_t word = fixture.stream.Bits[static_cast<std::size_t>(bit)] ? 0x80000000u : 0u;
    receiver.PutBlock(&word, 1);
    TCodecFrame decoded;
    decoded.Kind = FrameSpectral;
    decoded.NBins = 127;
    if (decoder.DecodeFrame(decoded)) {
      ASSERT_LT(next, frames.size());
      const TCodecFrame expected = ExpectedDecoding(frames[next++], settings);
      EXPECT_EQ(decoded.Levels, expected.Levels);
      EXPECT_EQ(decoded.Phases, expected.Phases);
      EXPECT_FALSE(decoder.HasPendingFrame());
    } else {
      // Until the last bit of a frame arrives, the output stays empty and the decoder reports a
      // pending frame.
      EXPECT_TRUE(decoded.Levels.empty());
      EXPECT_TRUE(decoder.HasPendingFrame());
    }
  }
  EXPECT_EQ(next, frames.size());
}

TEST(SpectrCodec, RefusesMapsTheTreeCannotSplit) {
  const TCoderSettings settings = Settings(5, 4, 20, 60);
  SpectrFixture fixture(settings);
  // 100 bins is not a power of two and 2048 is more than the tree accepts; both are refused with a
  // write error.
  EXPECT_THROW(fixture.Encode(Spectral(std::vector<double>(100, 1.0), std::vector<double>(100, 0.0))), ESF6WriteError);
  EXPECT_THROW(fixture.Encode(Spectral(std::vector<double>(2048, 1.0), std::vector<double>(2048, 0.0))),
               ESF6WriteError);
  // Phases shorter than levels are refused too.
  TCodecFrame shortPhases = Spectral(std::vector<double>(8, 1.0), std::vector<double>(4, 0.0));
  EXPECT_THROW(fixture.Encode(shortPhases), ESF6WriteError);
  TCodecFrame decoded;
  // Decoding with NBins of 99 or 2047, meaning 100 or 2048 bins, is refused as a stream error.
  EXPECT_THROW(fixture.Decode(99, decoded), ESF6StreamError);
  EXPECT_THROW(fixture.Decode(2047, decoded), ESF6StreamError);
}

namespace {

// The frame body read by following the tree description literally: a region's flags for its
// halves (steps outer, bins inner), a flagged part read whole before the next one, and the flags
// of a region no larger than 2 x 2 are its cells. Returns false when the bits run out.
struct TTreeReading {
  const TBitModel& Stream;
  std::int64_t At = 0;
  std::vector<std::pair<int, int>> Cells;  // (step, bin) in the order they were read

  // Reads a width-bit field at At and advances past it. It fails without moving if fewer than
  // width bits remain.
  bool Take(int width, std::uint64_t& value) {
    if (At + width > Stream.Size()) return false;
    value = Stream.Field(At, width);
    At += width;
    return true;
  }
  bool Region(int x0, int y0, int x1, int y1) {
    // Each side is halved with rounding up, but never below 1. Eight bins over one step, for
    // example, give wx 4 and wy 1, and so two parts.
    const int wx = std::max((x1 - x0 + 1) / 2, 1), wy = std::max((y1 - y0 + 1) / 2, 1);
    std::vector<std::array<int, 2>> parts;
    for (int y = y0; y <= y1; y += wy) {
      for (int x = x0; x <= x1; x += wx) parts.push_back({x, y});
    }
    std::uint64_t flags = 0;
    // All of a region's flags are read as one field, with the first part in its highest bit.
    if (!Take(static_cast<int>(parts.size()), flags)) return false;
    for (std::size_t i = 0; i < parts.size(); ++i) {
      if ((flags >> (parts.size() - 1 - i) & 1u) == 0) continue;
      const auto [x, y] = parts[i];
      // A part that is one bin wide and one step high is a cell. Cells are stored as (step, bin),
      // the same order the phase sort uses.
      if (wx == 1 && wy == 1) {
        Cells.emplace_back(y, x);
      } else if (!Region(x, y, x + wx - 1, y + wy - 1)) {
        return false;
      }
    }
    return true;
  }
};

}  // namespace

// Streams no encoder writes (several cells in one bin, maps from one bin by one step to the
// largest, dense and sparse trees) read exactly as the tree description says.
TEST(SpectrCodec, ArbitraryStreamsReadAsTheTreeDescribes) {
  struct Case {
    std::int32_t Bins, GridOrder;
    double OneBits;  // the share of 1 bits in the stream
  };
  // The cases span single-bin maps, one-step maps, the largest map and both dense and sparse flag
  // bits.
  const Case cases[] = {
      {1, 0, 0.5},     {1, 15, 0.6}, {2, 0, 0.7},    {1024, 0, 0.5}, {1024, 15, 0.4},
      {1024, 15, 0.2}, {4, 10, 0.6}, {128, 5, 0.45}, {16, 2, 0.9},
  };
  std::mt19937 random(11);
  for (const Case& c : cases) {
    // Phase bits 5, 40 phases and a 90 dB range also fix the widths and levels in the reading
    // model below.
    const TCoderSettings settings = Settings(c.GridOrder, 5, 40, 90);
    const int steps = 1 << c.GridOrder;
    std::bernoulli_distribution one(c.OneBits);
    TBitModel stream;
    // 200000 random bits are more than the largest case needs; a frame that runs past them must
    // fail.
    for (int i = 0; i < 200000; ++i) stream.Bits.push_back(one(random));
    TModelReader reader(stream, stream.Size());
    std::int64_t readBits = 0;
    TSpectrCodec decoder(settings, reader, readBits);
    TTreeReading tree{stream, 0, {}};
    // Frames of this many bins and of half as many alternate on one decoder.
    for (int frameIndex = 0; frameIndex < 8; ++frameIndex) {
      // Odd frames use half the bins, so the same decoder has to handle a map whose size changes
      // between frames.
      const std::int32_t bins = frameIndex % 2 == 1 && c.Bins > 1 ? c.Bins / 2 : c.Bins;
      SCOPED_TRACE(std::to_string(bins) + " bins, grid order " + std::to_string(c.GridOrder) + ", frame " +
                   std::to_string(frameIndex));
      tree.Cells.clear();
      std::vector<double> levels(static_cast<std::size_t>(bins), kRemovedLevel);
      std::vector<double> phases(static_cast<std::size_t>(bins), Pi / 2);
      bool whole = tree.Region(0, 0, bins - 1, steps - 1);
      // A bin that the tree names more than once keeps the level of the last cell read for it.
      for (const auto& [step, bin] : tree.Cells) levels[static_cast<std::size_t>(bin)] = step * 90.0 / steps;
      std::vector<std::pair<int, int>> order = tree.Cells;
      std::sort(order.begin(), order.end());
      // Phases follow in sorted (step, bin) order, with at most 40 of them. Bin 0 is read in 1 bit
      // and the other bins in 5.
      for (std::size_t i = 0; whole && i < order.size() && i < 40; ++i) {
        const int bin = order[i].second;
        const int width = bin == 0 ? 1 : 5;
        std::uint64_t code = 0;
        if (!tree.Take(width, code)) {
          whole = false;
          break;
        }
        double phase = static_cast<double>(code) / (std::ldexp(1.0, width) - 1) * 2 * Pi;
        if (bin == 0 && std::abs(phase - 2 * Pi) < 0.001) phase = Pi;
        phases[static_cast<std::size_t>(bin)] = phase;
      }

      TCodecFrame decoded;
      decoded.Kind = FrameSpectral;
      decoded.NBins = bins - 1;
      ASSERT_EQ(decoder.DecodeFrame(decoded), whole);
      // After a frame that ran out of bits the decoder's position is undefined, so the case ends
      // there.
      if (!whole) break;
      ASSERT_EQ(decoded.Levels, levels);
      ASSERT_EQ(decoded.Phases, phases);
      // Both the reader position and the decoder's own bit counter must stop exactly where the
      // model's reading stopped.
      ASSERT_EQ(reader.Position(), tree.At);
      ASSERT_EQ(readBits, tree.At);
    }
  }
}
