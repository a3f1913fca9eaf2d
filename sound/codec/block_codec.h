#pragma once
// TCodec, TCoder, TDecoder, TCoderCallback, TDecoderCallback, EBlockCodecError: coders and
// decoders that work block by block in memory, for callers that own the samples and the bit
// stream: a coder takes 16-bit samples of one channel at a time and hands the SF6 stream on in
// 32-bit words; a decoder takes pieces of a stream and hands the synthesised samples on per
// channel. Both run their whole pipeline on the caller's thread and call back from inside it.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/files/exception.h"
#include "sound/codec/analysis.h"
#include "sound/codec/bit_transport.h"
#include "sound/codec/codec_frame.h"
#include "sound/codec/coder_statistics.h"
#include "sound/codec/frame_filter.h"
#include "sound/codec/sf6_codec.h"
#include "sound/codec/synthesis.h"

// A copy of a record the caller laid out, taken byte by byte: the caller's memory holds no object
// of our type.
template <typename Record>
Record ReadRecord(const Record* record) {
  Record copy;
  std::memcpy(&copy, record, sizeof copy);
  return copy;
}

// A request the block codec cannot carry out: settings outside the ranges the stream can hold, a
// channel the coder does not have, a stream that cannot be decoded any further.
class EBlockCodecError : public Exception {
 public:
  using Exception::Exception;
};

// Each run of coded words; NBits counts the valid bits, the last word is left-aligned.
using TCoderCallback = void (*)(void* ctx, const std::uint32_t* words, std::int32_t nbits);
// Each synthesised block of one channel.
using TDecoderCallback = void (*)(void* ctx, const std::int16_t* samples, std::int32_t count, std::int32_t channel);

// The coder's output is handed on in blocks of this many bytes: 255 full words (8160 bits).
inline constexpr std::int32_t kCoderBlockBytes = 1024;
// A decoder copies the caller's data in pieces of at most this many bits, so that what it holds
// does not grow with the size of one call.
inline constexpr std::int32_t kDecoderPieceBits = 1 << 16;
// The longest item the stream reader takes whole is the 120-bit stream header; every other
// field is taken as soon as it has arrived. More unread bits than this mean the reader is stuck.
inline constexpr std::int64_t kMaxStalledBits = 1024;

// Empty when the coder can write these settings and this configuration as an SF6 stream, else
// what is wrong with them.
std::string CheckCodingRequest(const TCoderSettings& settings, const TChannelConfig& config);

class TCodec {
 public:
  explicit TCodec(const TCoderSettings& settings) : settings_(settings) {}
  // Reads the record at Settings byte by byte: a caller's record of the same layout is not
  // necessarily a TCoderSettings object.
  explicit TCodec(const TCoderSettings* settings);
  virtual ~TCodec() = default;
  TCodec(const TCodec&) = delete;
  TCodec& operator=(const TCodec&) = delete;

  // Delivers everything still held through the callback; the codec takes no more work after it.
  virtual void Finish() = 0;

  // The caller's callback raised an error; it is not called again.
  bool CallbackFailed() const { return callback_failed_; }
  // A call failed half-way, or the callback did: the codec takes no more work, only Finish.
  bool Failed() const { return callback_failed_ || !failure_.empty(); }
  const std::string& Failure() const { return failure_; }
  const TCoderSettings& Settings() const { return settings_; }

 protected:
  // Marks the codec failed and raises EBlockCodecError with the reason.
  [[noreturn]] void Fail(const std::string& why);
  void ThrowIfFailed() const;

  // Runs the caller's callback so that nothing it raises unwinds through the pipeline, whose
  // stages are left half-way otherwise. After a failure no further output is delivered.
  template <typename Call>
  void Deliver(Call&& call) noexcept {
    if (callback_failed_ || !delivering_) return;
    try {
      call();
    } catch (...) {
      callback_failed_ = true;
    }
  }

  // The codec's own copy of the settings: callers cannot pull them out of range once checked.
  TCoderSettings settings_;
  bool delivering_ = false;  // false until the codec is complete, so a failed start calls nothing

 private:
  bool callback_failed_ = false;
  std::string failure_;
};

class TCoder final : public TCodec {
 public:
  // Checks the request (EBlockCodecError), then writes the stream header into the first block.
  TCoder(const TCoderSettings& settings, TCoderCallback callback, void* ctx, const TChannelConfig& config);
  ~TCoder() override;

  // Codes one frame of Channel from Samples: min(Count, FrameSize) samples. Returns how far the
  // caller moves on in that channel: a whole frame less its overlap, or a short frame whole;
  // 0 for a Count below 1. A channel outside the configuration raises EBlockCodecError; an
  // error on the way leaves the coder failed.
  std::int32_t CodeChannelBlock(const std::int16_t* samples, std::int32_t count, std::int32_t channel);
  // Writes out every queued frame, then hands on the last words (possibly none).
  void Finish() override;

  std::int32_t Channels() const { return channels_; }

 private:
  static void TransmitterOutput(void* coder, std::uint32_t* words, std::int32_t nbits);

  TCoderCallback callback_;
  void* ctx_;
  std::int32_t rate_;
  std::int32_t channels_;
  std::int32_t reserved_;
  // Declared so that they go in the order the stream needs: the analysis and the filter first,
  // the writer (whose last write-out still reports to the statistics), the statistics, and the
  // transmitter, whose end hands on the last words, last.
  std::unique_ptr<TMemTransmiter> transmitter_;
  std::unique_ptr<TSF6Stat> stat_;
  std::unique_ptr<TSF6Codec> writer_;
  std::unique_ptr<TFiltr> filter_;
  std::unique_ptr<TAnalizator> analysis_;
};

class TDecoder final : public TCodec {
 public:
  // When the stream header arrives, its values are written into the caller's Settings
  // (Overlap, GridOrder, PhaseBits, MaxPhases, LevelRange) and Config (Channels, Rate), so both
  // must stay valid until the decoder is finished. Decoding itself works on the decoder's copies.
  TDecoder(TCoderSettings* caller_settings, TDecoderCallback callback, void* ctx, TChannelConfig* caller_config);
  ~TDecoder() override;

  // Takes the first NBits bits at Data and decodes every frame that is now complete. A stream
  // that cannot be decoded (a header or frame the format does not allow, or data that stays
  // unread because the stream has ended or holds a block with no body) raises EBlockCodecError,
  // now and at every later call, and leaves the decoder failed; what was decoded before is kept.
  void Decode(const std::uint32_t* data, std::int32_t nbits);
  // Delivers the last block of every channel.
  void Finish() override;

  // What the decoder holds of the caller's stream: bits not yet read, and the pieces holding them.
  std::int64_t HeldBits() const { return receiver_ ? receiver_->GetAvailable() : 0; }
  std::size_t HeldPieces() const { return receiver_ ? receiver_->GetBlockCount() : 0; }

 private:
  void FrameReady(std::int32_t channel, const TCodecFrame& frame);
  void PublishHeader();
  [[noreturn]] void Refuse(const std::string& why);
  void DecodePiece(const std::uint32_t* data, std::int32_t nbits);

  TCoderSettings* caller_settings_;
  TChannelConfig* caller_config_;
  TDecoderCallback callback_;
  void* ctx_;
  TChannelConfig config_{};
  bool header_published_ = false;
  bool synthesisers_created_ = false;
  std::unique_ptr<TMemReceiver> receiver_;
  std::unique_ptr<TSF6Codec> reader_;
  std::vector<std::unique_ptr<TSintezator>> synthesisers_;
};
