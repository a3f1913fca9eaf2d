// TSpectrCodec: the quantisers, the region tree and the phases of a spectral frame's body.
#include "sound/codec/spectral_frame.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>

#include "sound/codec/coder_settings.h"
#include "sound/codec/rounding.h"
#include "sound/codec/sf6_codec_error.h"

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

}  // namespace

TSpectrCodec::TSpectrCodec(const TCoderSettings& settings, TTransiver& transport, std::int64_t& bit_counter,
                           bool resumable)
    : settings_(settings), transport_(transport), bit_counter_(bit_counter), resumable_(resumable) {}

// ---- quantisers -----------------------------------------------------------------------------

std::int32_t TSpectrCodec::LevelStep(double level, std::int32_t grid_order, std::int32_t level_range) {
  const std::int32_t steps = std::int32_t{1} << grid_order;
  const double step = std::abs(level_range) / static_cast<double>(steps);
  // Compared as a floating value first: removed bins (512.0), bins weaker than the grid and
  // levels that are no number at all are simply not coded.
  const double q = sf6::RoundHalfEven(level / step);
  if (!(q >= 0.0 && q <= steps - 1)) return -1;
  return static_cast<std::int32_t>(q);
}

std::uint32_t TSpectrCodec::PhaseCode(double phase, std::int32_t bits) {
  const double codes = std::ldexp(1.0, bits);
  const double unit = kTwoPi / (codes - 1.0);
  double q = sf6::RoundHalfEven(phase / unit + 0.5);
  // A phase at or just below a full turn rounds to 2^Bits, one more than the field holds; it is
  // the same angle as 0.
  q = std::fmod(q, codes);
  if (q < 0) q += codes;
  return static_cast<std::uint32_t>(q);
}

double TSpectrCodec::PhaseOfCode(std::uint32_t code, std::int32_t bits) {
  const double max_code = std::ldexp(1.0, bits) - 1.0;
  return static_cast<double>(code) / max_code * 2.0 * std::numbers::pi;
}

// ---- encoder --------------------------------------------------------------------------------

void TSpectrCodec::EncodeFrame(const TCodecFrame& frame) {
  const std::int32_t grid_order = settings_.GridOrder;
  const std::int32_t phase_bits = settings_.PhaseBits;
  if (grid_order < 0 || grid_order > kMaxGridOrder || phase_bits < 0 || phase_bits > kMaxPhaseBits) {
    throw ESF6WriteError("The grid order " + std::to_string(grid_order) + " or the phase bits " +
                         std::to_string(phase_bits) + " do not fit the stream");
  }
  const std::int32_t bins = frame.NBins + 1;
  if (!sf6::IsPowerOfTwo(bins) || bins > kMaxFrameBins) {
    throw ESF6WriteError("A spectral frame of " + std::to_string(bins) + " bins cannot be coded");
  }
  if (frame.Levels.size() < static_cast<std::size_t>(bins) || frame.Phases.size() < static_cast<std::size_t>(bins)) {
    throw ESF6WriteError("A spectral frame of " + std::to_string(bins) + " bins lacks its levels or phases");
  }
  const std::int32_t steps = std::int32_t{1} << grid_order;

  step_of_.resize(static_cast<std::size_t>(bins));
  phase_order_.clear();
  for (std::int32_t b = 0; b < bins; ++b) {
    const std::int32_t step = LevelStep(frame.Levels[static_cast<std::size_t>(b)], grid_order, settings_.LevelRange);
    step_of_[static_cast<std::size_t>(b)] = step;
    if (step >= 0) phase_order_.push_back(b);
  }
  EncodeQuadTree(TRegion{0, 0, frame.NBins, steps - 1});

  // Phases go step by step from the loudest, lowest bin first within a step.
  std::stable_sort(phase_order_.begin(), phase_order_.end(), [this](std::int32_t a, std::int32_t b) {
    return step_of_[static_cast<std::size_t>(a)] < step_of_[static_cast<std::size_t>(b)];
  });
  std::int32_t left = settings_.MaxPhases;
  for (const std::int32_t b : phase_order_) {
    if (left <= 0) break;
    WritePhase(b == 0 ? 1 : phase_bits, frame.Phases[static_cast<std::size_t>(b)]);
    --left;
  }
}

TSpectrCodec::TSplit TSpectrCodec::SplitRegion(const TRegion& region) {
  TSplit split;
  split.WX = std::max((region.X1 - region.X0 + 1) / 2, 1);
  split.WY = std::max((region.Y1 - region.Y0 + 1) / 2, 1);
  for (std::int32_t y = region.Y0; y <= region.Y1; y += split.WY) {
    for (std::int32_t x = region.X0; x <= region.X1; x += split.WX) {
      split.Parts[split.Count++] = TRegion{x, y, x + split.WX - 1, y + split.WY - 1};
    }
  }
  return split;
}

bool TSpectrCodec::TestRegion(std::int32_t x0, std::int32_t y0, std::int32_t y1, std::int32_t x1) const {
  for (std::int32_t b = x0; b <= x1; ++b) {
    const std::int32_t step = step_of_[static_cast<std::size_t>(b)];
    if (step >= y0 && step <= y1) return true;
  }
  return false;
}

void TSpectrCodec::EncodeQuadTree(const TRegion& region) {
  const TSplit split = SplitRegion(region);
  bool flags[4] = {};
  std::uint32_t packed = 0;
  for (std::int32_t i = 0; i < split.Count; ++i) {
    const TRegion& part = split.Parts[i];
    flags[i] = TestRegion(part.X0, part.Y0, part.Y1, part.X1);
    packed = packed << 1 | (flags[i] ? 1u : 0u);
  }
  Write(packed, split.Count);
  // Below a 2 x 2 region the flags are the cells themselves.
  if (region.X1 - region.X0 > 2 || region.Y1 - region.Y0 > 2) {
    for (std::int32_t i = 0; i < split.Count; ++i) {
      if (flags[i]) EncodeQuadTree(split.Parts[i]);
    }
  }
}

void TSpectrCodec::WritePhase(std::int32_t bits, double phase) {
  if (!std::isfinite(phase)) throw ESF6WriteError("A spectral frame holds a phase that is not a number");
  Write(PhaseCode(phase, bits), bits);
}

// ---- decoder --------------------------------------------------------------------------------

void TSpectrCodec::CheckDecodeSettings(std::int32_t nbins) const {
  const std::int32_t bins = nbins + 1;
  if (!sf6::IsPowerOfTwo(bins) || bins > kMaxFrameBins) {
    throw ESF6StreamError("SF6 stream refused: a frame of " + std::to_string(bins) + " bins");
  }
  // The settings are read for every frame from a record that is not ours to freeze. A frame
  // body may have fewer bins than a stream's frames, so its size is the one checked above.
  TCoderSettings frame = settings_;
  frame.FrameSize = 2 * kMaxFrameBins;
  const std::string fault = CoderSettingsFault(frame, nullptr, TSettingsUse::Stream);
  if (!fault.empty()) throw ESF6StreamError("SF6 stream refused: " + fault);
}

void TSpectrCodec::StartDecode(std::int32_t nbins) {
  CheckDecodeSettings(nbins);
  const std::int32_t bins = nbins + 1;
  steps_ = std::int32_t{1} << settings_.GridOrder;
  phase_bits_ = settings_.PhaseBits;
  level_range_ = settings_.LevelRange;
  max_phases_ = settings_.MaxPhases;
  level_scale_ = static_cast<double>(std::abs(level_range_));
  steps_double_ = static_cast<double>(steps_);
  phase_max_code_ = std::ldexp(1.0, phase_bits_) - 1.0;
  if (bins != tree_bins_ || settings_.GridOrder != tree_grid_order_) BuildTreeLevels(nbins, settings_.GridOrder);

  set_cells_.clear();

  work_ = TCodecFrame{};
  work_.NBins = nbins;
  work_.Levels.assign(static_cast<std::size_t>(bins), kRemovedLevel);
  work_.Phases.assign(static_cast<std::size_t>(bins), std::numbers::pi / 2);
  regions_[0] = 0;  // the whole map: bin 0, step 0, depth 0
  region_count_ = 1;
  in_phases_ = false;
  pending_ = true;
}

void TSpectrCodec::BuildTreeLevels(std::int32_t nbins, std::int32_t grid_order) {
  // The same parts SplitRegion gives, for the region sizes of each depth.
  std::int32_t width = nbins + 1;
  std::int32_t height = std::int32_t{1} << grid_order;
  for (TTreeLevel& level : tree_levels_) {
    const TSplit split = SplitRegion(TRegion{0, 0, width - 1, height - 1});
    level.Count = static_cast<std::uint32_t>(split.Count);
    level.Cells = split.WX == 1 && split.WY == 1;
    const std::uint32_t deeper = level.Cells ? 0u : 1u << kDepthShift;
    for (std::int32_t i = 0; i < split.Count; ++i) {
      const TRegion& part = split.Parts[split.Count - 1 - i];
      level.PartOffset[i] =
          (static_cast<std::uint32_t>(part.Y0) << kBinKeyBits | static_cast<std::uint32_t>(part.X0)) + deeper;
    }
    width = split.WX;
    height = split.WY;
  }
  tree_bins_ = nbins + 1;
  tree_grid_order_ = grid_order;
}

bool TSpectrCodec::DecodeFrame(TCodecFrame& frame) {
  frame.Levels = {};
  frame.Phases = {};
  if (pending_ && work_.NBins != frame.NBins) DiscardPendingFrame();
  if (!pending_) StartDecode(frame.NBins);

  if (!in_phases_) {
    if (!DecodeQuadTree()) {
      if (!resumable_) DiscardPendingFrame();
      return false;
    }
    in_phases_ = true;
    phases_left_ = max_phases_;
    if (phases_left_ > 0) SortSetCells();
    phase_cell_ = 0;
  }
  if (!DecodePhases()) {
    if (!resumable_) DiscardPendingFrame();
    return false;
  }
  pending_ = false;
  frame.Levels = std::move(work_.Levels);
  frame.Phases = std::move(work_.Phases);
  return true;
}

void TSpectrCodec::DiscardPendingFrame() {
  pending_ = false;
  work_ = TCodecFrame{};
  region_count_ = 0;
}

bool TSpectrCodec::DecodeQuadTree() {
  // Depth first: a region's flags are read, then each flagged sub-region in order, each with
  // everything below it. The region stays on the list until its flags have all arrived.
  //
  // The list and the count of bits asked for are local while the loop runs, so that the
  // compiler knows its stores to them leave the transport's fields alone (the bit counter is
  // an int64_t like the transport's own) and need not load those again for every region.
  std::uint32_t regions[kMaxRegions];
  std::int32_t count = region_count_;
  std::copy_n(regions_, count, regions);
  std::int64_t bits_asked = 0;
  const auto keep = [&] {
    bit_counter_ += bits_asked;
    std::copy_n(regions, count, regions_);
    region_count_ = count;
  };
  double* const levels = work_.Levels.data();
  try {
    while (count > 0) {
      const std::uint32_t region = regions[count - 1];
      const TTreeLevel& level = tree_levels_[region >> kDepthShift];
      std::uint32_t flags = 0;
      bits_asked += level.Count;
      if (transport_.ReadBits(flags, static_cast<std::uint8_t>(level.Count)) !=
          static_cast<std::int32_t>(level.Count)) {
        keep();
        return false;
      }
      --count;
      if (!level.Cells) {
        // Pushed last part first, so that the first one is read next; a part whose flag is
        // clear is written over by the next one.
        for (std::uint32_t i = 0; i < level.Count; ++i) {
          regions[count] = region + level.PartOffset[i];
          count += static_cast<std::int32_t>(flags >> i & 1u);
        }
        continue;
      }
      for (std::uint32_t i = level.Count; i-- > 0;) {
        if ((flags >> i & 1u) == 0) continue;
        const std::uint32_t cell = (region & kCornerMask) + level.PartOffset[i];
        set_cells_.push_back(cell);
        levels[BinOfKey(cell)] = StepOfKey(cell) * level_scale_ / steps_double_;
      }
    }
  } catch (...) {
    // A transport that failed leaves the frame as far as it was read, as every read did.
    keep();
    throw;
  }
  keep();
  return true;
}

bool TSpectrCodec::DecodePhases() {
  const std::size_t cells = set_cells_.size();
  double* const phases = work_.Phases.data();
  for (; phase_cell_ < cells && phases_left_ > 0; ++phase_cell_) {
    const std::int32_t bin = BinOfKey(set_cells_[phase_cell_]);
    std::uint32_t code = 0;
    if (bin == 0) {
      // One bit: 0, or a full turn, which bin 0 takes as pi.
      if (!Read(code, 1)) return false;
      phases[0] = code == 0 ? 0.0 : std::numbers::pi;
    } else {
      if (!Read(code, phase_bits_)) return false;
      // PhaseOfCode with the frame's 2^PhaseBits - 1 worked out once.
      phases[bin] = static_cast<double>(code) / phase_max_code_ * 2.0 * std::numbers::pi;
    }
    --phases_left_;
  }
  return true;
}

void TSpectrCodec::SortSetCells() {
  // Phases follow the set cells step by step from the lowest, bin by bin within a step.
  const std::size_t cells = set_cells_.size();
  if (cells < 2) return;
  const auto steps = static_cast<std::size_t>(steps_);
  if (steps > 4 * cells + 64) {
    std::sort(set_cells_.begin(), set_cells_.end());
    return;
  }
  // The tree yields the cells of one step in rising bin order: of two such cells, the one in
  // the lower half of bins is read whole first at the split that parts them. So a stable count
  // by step puts the cells in full key order, without comparing keys.
  cells_per_step_.assign(steps + 1, 0);
  for (const std::uint32_t cell : set_cells_) ++cells_per_step_[static_cast<std::size_t>(StepOfKey(cell)) + 1];
  for (std::size_t step = 1; step < steps; ++step) cells_per_step_[step] += cells_per_step_[step - 1];
  sort_cells_.resize(cells);
  for (const std::uint32_t cell : set_cells_) {
    sort_cells_[cells_per_step_[static_cast<std::size_t>(StepOfKey(cell))]++] = cell;
  }
  set_cells_.swap(sort_cells_);
}
