#pragma once
// The body of one spectral frame of an SF6 stream: each bin's level is quantised onto a grid of
// 2^GridOrder steps, the (bin, step) map is coded as a tree of region flags, and then the
// phases of the loudest coded bins follow, up to MaxPhases of them.
#include <cstdint>
#include <vector>

#include "sound/codecframe.h"
#include "sound/transvr.h"

// The largest map a frame may have: bins 0..1023 (a 2048-sample frame) and 2^15 steps, so
// that a cell of the level map fits 25 bits whatever a stream claims.
inline constexpr std::int32_t MaxFrameBins = 1024;
inline constexpr std::int32_t MaxGridOrder = 15;
inline constexpr std::int32_t MaxPhaseBits = 15;

class TSpectrCodec {
 public:
  // A coder writes its frames into Transport, a decoder reads them from it; the transport
  // must outlive the codec. Every bit moved here is added to BitCounter. GridOrder, PhaseBits,
  // MaxPhases and LevelRange are read from Settings for every frame.
  //
  // A resumable decoder must read from a transport that refuses a short read without consuming
  // anything (a TMemReceiver): a frame whose bits run out is then kept half-decoded and the
  // next DecodeFrame continues it where it stopped, once more bits have arrived.
  TSpectrCodec(const TCoderSettings& settings, TTransiver& transport, std::int64_t& bitCounter, bool resumable = false);
  TSpectrCodec(TCoderSettings&&, TTransiver&, std::int64_t&, bool = false) = delete;

  // Writes the body of Frame (bins 0..NBins). Raises ESF6WriteError for a frame the stream
  // cannot hold (a bin count that is not a power of two up to MaxFrameBins, short arrays,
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
  static std::int32_t LevelStep(double level, std::int32_t gridOrder, std::int32_t levelRange);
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
  bool DecodeQuadTree();
  bool DecodePhases();
  double ReadPhase(std::int32_t bits, bool& ok);
  bool Read(std::uint32_t& value, std::int32_t bits) {
    bit_counter_ += bits;
    return transport_.ReadBits(value, static_cast<std::uint8_t>(bits)) == bits;
  }
  // A set cell of the map as one number that orders cells step first, then bin.
  static std::uint32_t CellKey(std::int32_t bin, std::int32_t step) {
    return static_cast<std::uint32_t>(step) << k_bin_key_bits_ | static_cast<std::uint32_t>(bin);
  }
  static std::int32_t BinOfKey(std::uint32_t key) {
    return static_cast<std::int32_t>(key & ((1u << k_bin_key_bits_) - 1));
  }
  static constexpr std::uint32_t k_bin_key_bits_ = 10;  // bins 0..MaxFrameBins - 1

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
  std::vector<TRegion> regions_;  // regions whose flags are still to be read, next one last
  std::int32_t phases_left_ = 0;
  std::size_t phase_cell_ = 0;  // the next cell of the phase pass
};
