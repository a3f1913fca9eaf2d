#pragma once
// TSpectrCodec: the body of one spectral frame of an SF6 stream. Each bin's level is quantised
// onto a grid of 2^GridOrder steps, the (bin, step) map is coded as a tree of region flags, and
// then the phases of the loudest coded bins follow, up to MaxPhases of them.
#include <cstdint>
#include <vector>

#include "sound/codec/bit_transport.h"
#include "sound/codec/codec_frame.h"

// The largest map a frame may have: bins 0..1023 (a 2048-sample frame) and 2^15 steps, so
// that a cell of the level map fits 25 bits whatever a stream claims.
inline constexpr std::int32_t kMaxFrameBins = 1024;
inline constexpr std::int32_t kMaxGridOrder = 15;
inline constexpr std::int32_t kMaxPhaseBits = 15;

class TSpectrCodec {
 public:
  // A coder writes its frames into Transport, a decoder reads them from it; the transport
  // must outlive the codec. Every bit moved here is added to BitCounter. GridOrder, PhaseBits,
  // MaxPhases and LevelRange are read from Settings for every frame.
  //
  // A resumable decoder must read from a transport that refuses a short read without consuming
  // anything (a TMemReceiver): a frame whose bits run out is then kept half-decoded and the
  // next DecodeFrame continues it where it stopped, once more bits have arrived.
  TSpectrCodec(const TCoderSettings& settings, TTransiver& transport, std::int64_t& bit_counter,
               bool resumable = false);
  TSpectrCodec(TCoderSettings&&, TTransiver&, std::int64_t&, bool = false) = delete;

  // Writes the body of Frame (bins 0..NBins). Raises ESF6WriteError for a frame the stream
  // cannot hold (a bin count that is not a power of two up to kMaxFrameBins, short arrays,
  // a phase that is not a finite number).
  void EncodeFrame(const TCodecFrame& frame);

  // Reads the body of a frame of Frame.NBins + 1 bins. On true Frame owns fresh Levels and
  // Phases; on false it holds no arrays. Raises ESF6StreamError when the settings or the
  // bin count describe no frame the format allows.
  bool DecodeFrame(TCodecFrame& frame);

  // A resumable reader that ran out of bits in the middle of a frame.
  bool HasPendingFrame() const { return pending_; }
  void DiscardPendingFrame();

  // Quantisers, public for the tests: the grid step of a level (or -1 when the bin is not
  // coded), the code of a phase and the phase of a code.
  static std::int32_t LevelStep(double level, std::int32_t grid_order, std::int32_t level_range);
  static std::uint32_t PhaseCode(double phase, std::int32_t bits);
  static double PhaseOfCode(std::uint32_t code, std::int32_t bits);

 private:
  struct TRegion {
    std::int32_t X0, Y0, X1, Y1;  // bins X0..X1, steps Y0..Y1, inclusive
  };
  // The sub-regions of a region (1, 2 or 4 of them, steps outer, bins inner) and their widths.
  struct TSplit {
    std::int32_t Count = 0;
    TRegion Parts[4];
    std::int32_t WX = 1, WY = 1;
  };
  static TSplit SplitRegion(const TRegion& region);

  // Encoder.
  bool TestRegion(std::int32_t x0, std::int32_t y0, std::int32_t y1, std::int32_t x1) const;
  void EncodeQuadTree(const TRegion& region);
  void WritePhase(std::int32_t bits, double phase);
  // Every field written or read goes through Write or Read: both stay inline.
  void Write(std::uint32_t value, std::int32_t bits) {
    transport_.WriteBits(static_cast<std::int32_t>(value), static_cast<std::uint8_t>(bits));
    bit_counter_ += bits;
  }

  // Decoder.
  void CheckDecodeSettings(std::int32_t nbins) const;
  void StartDecode(std::int32_t nbins);
  void BuildTreeLevels(std::int32_t nbins, std::int32_t grid_order);
  bool DecodeQuadTree();
  void SortSetCells();
  bool DecodePhases();
  bool Read(std::uint32_t& value, std::int32_t bits) {
    bit_counter_ += bits;
    return transport_.ReadBits(value, static_cast<std::uint8_t>(bits)) == bits;
  }
  // A set cell of the map as one number that orders cells step first, then bin.
  static std::int32_t BinOfKey(std::uint32_t key) { return static_cast<std::int32_t>(key & ((1u << kBinKeyBits) - 1)); }
  static std::int32_t StepOfKey(std::uint32_t key) {
    return static_cast<std::int32_t>(key >> kBinKeyBits & ((1u << kMaxGridOrder) - 1));
  }
  static constexpr std::uint32_t kBinKeyBits = 10;  // bins 0..kMaxFrameBins - 1

  // A region of the decoder's tree is the cell key of its first (bin, step) corner with its
  // depth above the key's bits. Every region of one depth has the same size, since the map's
  // sides are powers of two that each split halves until they reach 1; so a depth's table
  // tells how many flags a region reads and where its parts start.
  static constexpr std::uint32_t kDepthShift = kBinKeyBits + kMaxGridOrder;
  static constexpr std::uint32_t kCornerMask = (1u << kDepthShift) - 1;
  // A side of at most 2^15 halves at most 15 times before both sides are down to 1 or 2.
  static constexpr std::int32_t kMaxTreeDepth = kMaxGridOrder + 1;
  struct TTreeLevel {
    std::uint32_t Count = 0;  // flags, one per part: 1, 2 or 4
    bool Cells = false;       // the parts are single cells
    // What each part adds to the region's key, listed from the last part to the first (the
    // order of the flags from the lowest bit); for parts that are regions it includes one
    // more depth.
    std::uint32_t PartOffset[4] = {};
  };

  const TCoderSettings& settings_;
  TTransiver& transport_;
  std::int64_t& bit_counter_;
  bool resumable_;

  // Encoder: per bin its grid step, or -1 when the bin is not coded; the coded bins in the
  // order their phases are written.
  std::vector<std::int32_t> step_of_;
  std::vector<std::int32_t> phase_order_;

  // Decoder: the (bin, step) level map of the frame, kept as the list of its set cells, so that
  // its memory and the work of clearing it follow the bits the frame was read from, however
  // many steps the grid has.
  std::vector<std::uint32_t> set_cells_;

  // Decoder: the frame being read and where its reading stands.
  bool pending_ = false;
  bool in_phases_ = false;
  TCodecFrame work_;
  std::int32_t steps_ = 0;  // 2^GridOrder of this frame
  std::int32_t phase_bits_ = 0;
  std::int32_t level_range_ = 0;
  std::int32_t max_phases_ = 0;
  // The tree of the frame's map size, kept while frames keep that size.
  TTreeLevel tree_levels_[kMaxTreeDepth] = {};
  std::int32_t tree_bins_ = 0;
  std::int32_t tree_grid_order_ = -1;
  // Regions whose flags are still to be read, next one last. Depth first, each region that is
  // split leaves at most three parts waiting at its depth while the fourth is read.
  static constexpr std::size_t kMaxRegions = 3 * kMaxTreeDepth + 1;
  std::uint32_t regions_[kMaxRegions] = {};
  std::int32_t region_count_ = 0;
  double level_scale_ = 0;  // the level of a step is step * |LevelRange| / steps
  double steps_double_ = 1;
  double phase_max_code_ = 0;                  // 2^PhaseBits - 1
  std::vector<std::uint32_t> sort_cells_;      // room for sorting set_cells_
  std::vector<std::uint32_t> cells_per_step_;  // the sort's counts
  std::int32_t phases_left_ = 0;
  std::size_t phase_cell_ = 0;  // the next cell of the phase pass
};
