#pragma once
// TSF6Codec: the SF6 stream coder. A stream is a 120-bit header followed by blocks with no
// terminator; each block is one channel's run of silence or up to 63 spectral frames. The
// writer collects frames in per-channel queues and writes a queue out as a block when a frame
// of another kind arrives or the queue is full. The reader reads frames back, either straight
// from a file or incrementally from blocks of bits as they arrive, rolling back a frame that is
// not complete.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sound/codec/bit_transport.h"
#include "sound/codec/codec_frame.h"
#include "sound/codec/coder_settings.h"
#include "sound/codec/coder_statistics.h"
#include "sound/codec/record_array.h"
#include "sound/codec/sf6_codec_error.h"
#include "sound/codec/spectral_frame.h"

// Frame sizes the stream can describe: the header holds the highest bin index NBins, and a
// frame of FrameSize samples has NBins + 1 = FrameSize / 2 bins.
inline constexpr std::int32_t kMinFrameBins = 8;  // 16-sample frames
static_assert(kMaxFrameBins == 1024);             // 2048-sample frames

class TSF6Codec {
 public:
  // The frame is the reader's; a handler copies what it keeps.
  using TFrameEvent = std::function<void(std::int32_t channel, const TCodecFrame& frame)>;

  // A writer. Checks the settings, the channel configuration and NBins against what the stream
  // can hold (ESF6WriteError otherwise) and writes the header at once. Stat, when given, is told
  // the bits of every frame written. Settings, Stat and the transport written to are the
  // caller's and must outlive the writer.
  TSF6Codec(const TCoderSettings& settings, const TChannelConfig& config, std::int32_t nbins, TSF6Stat* stat,
            TTransiver& writer);
  // The settings are read for every frame, so they cannot be a temporary.
  TSF6Codec(TCoderSettings&&, const TChannelConfig&, std::int32_t, TSF6Stat*, TTransiver&) = delete;

  // A reader of a whole stream. Reads the header at once into Settings (Overlap, GridOrder,
  // PhaseBits, MaxPhases, LevelRange) and Config (Channels, Rate); a header that describes no
  // stream the format allows raises ESF6StreamError. The transport read from must outlive the
  // reader.
  static std::unique_ptr<TSF6Codec> CreateReader(TCoderSettings& settings, TChannelConfig& config, TTransiver& reader);
  // A reader fed block by block (DecodeAvailable as the receiver's data handler), which saves,
  // rolls back and commits the receiver's reading position around every item it reads. The
  // header is read now if it has arrived, else later.
  static std::unique_ptr<TSF6Codec> CreateReaderEx(TCoderSettings& settings, TChannelConfig& config,
                                                   TMemReceiver& receiver);

  // A writer writes out what is still queued, channel 0 first. Errors are lost here: call
  // Finish first to see them.
  ~TSF6Codec();
  TSF6Codec(const TSF6Codec&) = delete;
  TSF6Codec& operator=(const TSF6Codec&) = delete;

  // Queues a copy of Frame for Channel. A frame the stream cannot hold (a channel outside the
  // configuration, a spectral frame whose bins differ from NBins or whose Count is outside
  // 1..min(4095, 2 x (NBins + 1)), a phase that is not a number) raises ESF6WriteError.
  void PutFrame(std::int32_t channel, const TCodecFrame& frame);
  // Writes out every queue now, channel 0 first.
  void Finish();

  // The next frame of the stream and its channel. False at the end of the data, at a block of
  // count 0 and at a block of kind 3; spectral frames come with fresh arrays. A frame that does
  // not fit the header, or a block of a channel the header does not have, raises
  // ESF6StreamError, and so does every later call.
  bool ReadFrame(std::int32_t& channel, TCodecFrame& frame);

  void SetOnFrame(TFrameEvent on_frame) { on_frame_ = std::move(on_frame); }
  // Reads the header when it is still missing, then hands every whole frame that has arrived
  // to the frame handler. A frame that is not complete waits for the next call.
  void DecodeAvailable(std::int64_t available);

  bool HeaderRead() const { return header_read_; }
  // Frames still to come in the block being read; 0 between blocks. A stream that ends while
  // a block still owes frames was cut short.
  std::int32_t BlockFramesLeft() const { return block_left_; }
  std::int32_t GetNBins() const { return nbins_; }
  std::int32_t GetChannelBits() const { return channel_bits_; }
  // Bits written or read through this coder.
  std::int64_t GetBitCount() const { return bit_counter_; }

 private:
  struct TReaderTag {};
  TSF6Codec(TReaderTag, TCoderSettings& settings, TChannelConfig& config, TTransiver& reader, TMemReceiver* receiver);

  using TQueue = vwDLIST::TDataList<TCodecFrame>;

  void Write(std::uint32_t value, std::int32_t bits);
  bool Read(std::uint32_t& value, std::int32_t bits);

  void WriteHeader();
  bool ReadHeader();
  void WriteBlockHeader(std::int32_t channel, std::uint8_t kind, std::int32_t count);
  bool ReadBlockHeader(std::int32_t& channel, std::uint8_t& kind, std::int32_t& count);
  void WriteBlock(std::int32_t channel, TQueue& queue);
  void WriteSilenceBlock(std::int32_t channel, TQueue& queue);
  void WriteSpectrumBlock(std::int32_t channel, TQueue& queue);
  static void ClearQueue(TQueue& queue);
  bool ReadSilence(TCodecFrame& frame);
  bool ReadSpectrum(TCodecFrame& frame);
  bool ResumeSpectrum(std::int32_t& channel, TCodecFrame& frame);

  [[noreturn]] void Refuse(const std::string& why);
  void ThrowIfRefused() const;

  const TCoderSettings& settings_;
  std::int32_t rate_ = 0;
  TCoderSettings* header_settings_ = nullptr;  // reader: where the header goes
  TChannelConfig* header_config_ = nullptr;
  TTransiver& transport_;
  TMemReceiver* receiver_ = nullptr;  // a reader fed block by block: the same transport
  TFrameEvent on_frame_;
  std::int64_t bit_counter_ = 0;
  std::int32_t channel_bits_ = 0;
  TTransiverMode mode_;
  std::int32_t nbins_ = 0;
  std::int32_t channels_ = 0;
  std::unique_ptr<TSpectrCodec> spectr_codec_;

  // Writer.
  std::vector<TQueue> queues_;
  std::vector<std::int64_t> queued_samples_;  // per channel, the samples of its queued frames
  TSF6Stat* stat_ = nullptr;

  // Reader.
  std::uint8_t block_kind_ = 0;
  std::int32_t block_channel_ = 0;
  std::int32_t block_left_ = 0;
  std::int32_t pending_count_ = 0;  // Count of the spectral frame the block reader is waiting for
  bool header_read_ = false;
  std::string refused_;
};
