// TCodec, TCoder, TDecoder: the block-by-block coding and decoding pipelines.
#include "sound/codec/block_codec.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "sound/codec/rounding.h"

namespace {

// Copies one field of a settings or configuration record into the caller's record byte by
// byte, as the caller's record need not be an object of our type.
template <typename Record>
void CopyField(Record* dest, const Record& source, std::size_t offset, std::size_t size) {
  std::memcpy(reinterpret_cast<unsigned char*>(dest) + offset, reinterpret_cast<const unsigned char*>(&source) + offset,
              size);
}

}  // namespace

std::string CheckCodingRequest(const TCoderSettings& settings, const TChannelConfig& config) {
  return CoderSettingsFault(settings, &config);
}

TCodec::TCodec(const TCoderSettings* settings) : settings_(ReadRecord(settings)) {}

void TCodec::Fail(const std::string& why) {
  failure_ = why;
  throw EBlockCodecError(failure_);
}

void TCodec::ThrowIfFailed() const {
  if (!failure_.empty()) throw EBlockCodecError(failure_);
  if (callback_failed_) throw EBlockCodecError("The codec's callback failed");
}

// ---- TCoder ---------------------------------------------------------------------------------

TCoder::TCoder(const TCoderSettings& settings, TCoderCallback callback, void* ctx, const TChannelConfig& config)
    : TCodec(settings),
      callback_(callback),
      ctx_(ctx),
      rate_(config.Rate),
      channels_(config.Channels),
      reserved_(config.Reserved) {
  const std::string wrong = CheckCodingRequest(settings_, config);
  if (!wrong.empty()) throw EBlockCodecError("Cannot code " + wrong);
  stat_ = std::make_unique<TSF6Stat>(rate_);
  transmitter_ = std::make_unique<TMemTransmiter>(kCoderBlockBytes, &TCoder::TransmitterOutput, this);
  const TChannelConfig own{channels_, rate_, reserved_};
  writer_ = std::make_unique<TSF6Codec>(settings_, own, settings_.FrameSize / 2 - 1, stat_.get(), *transmitter_);
  filter_ = std::make_unique<TFiltr>(
      settings_, rate_, channels_,
      [writer = writer_.get()](std::int32_t channel, TCodecFrame& frame) { writer->PutFrame(channel, frame); });
  analysis_ = std::make_unique<TAnalizator>(
      settings_, channels_, rate_,
      [filter = filter_.get()](std::int32_t channel, TCodecFrame& frame) { filter->Process(channel, frame); });
  delivering_ = true;
}

TCoder::~TCoder() = default;

void TCoder::TransmitterOutput(void* coder, std::uint32_t* words, std::int32_t nbits) {
  auto* self = static_cast<TCoder*>(coder);
  if (self->callback_ == nullptr) return;
  self->Deliver([&] { self->callback_(self->ctx_, words, nbits); });
}

std::int32_t TCoder::CodeChannelBlock(const std::int16_t* samples, std::int32_t count, std::int32_t channel) {
  ThrowIfFailed();
  if (!analysis_) throw EBlockCodecError("The coder is finished");
  if (count < 1) return 0;
  if (channel < 0 || channel >= channels_) {
    throw EBlockCodecError("A coder of " + std::to_string(channels_) + " channels has no channel " +
                           std::to_string(channel));
  }
  if (samples == nullptr) throw EBlockCodecError("No samples to code");
  TCodecFrame frame;
  frame.Count = std::min(count, settings_.FrameSize);
  frame.Kind = FrameSpectral;
  try {
    analysis_->Analyse(channel, samples, frame);
  } catch (const std::exception& error) {
    // The frame may have been half written; the stream cannot go on from here.
    Fail(std::string("Coding failed: ") + error.what());
  }
  const std::int32_t coded = frame.Count;
  // The frames of a channel overlap by this many samples, exactly as in a coded file.
  const auto overlap =
      static_cast<std::int32_t>(sf6::RoundHalfEven(static_cast<double>(coded) * settings_.Overlap / 100));
  // A frame shorter than the frame size ends the channel's chain of overlaps and is taken whole.
  return coded < settings_.FrameSize ? coded : coded - overlap;
}

void TCoder::Finish() {
  analysis_.reset();
  filter_.reset();
  if (writer_) {
    writer_->Finish();
    writer_.reset();
  }
  stat_.reset();
  transmitter_.reset();  // hands on the last words
}

// ---- TDecoder -------------------------------------------------------------------------------

TDecoder::TDecoder(TCoderSettings* caller_settings, TDecoderCallback callback, void* ctx, TChannelConfig* caller_config)
    : TCodec(caller_settings),
      caller_settings_(caller_settings),
      caller_config_(caller_config),
      callback_(callback),
      ctx_(ctx) {
  std::memcpy(&config_, caller_config, sizeof config_);
  receiver_ = std::make_unique<TMemReceiver>();
  reader_ = TSF6Codec::CreateReaderEx(settings_, config_, *receiver_);
  reader_->SetOnFrame([this](std::int32_t channel, const TCodecFrame& frame) { FrameReady(channel, frame); });
  receiver_->SetOnData([reader = reader_.get()](std::int64_t available) { reader->DecodeAvailable(available); });
  delivering_ = true;
}

TDecoder::~TDecoder() {
  // The reader reads through the receiver, so it goes first.
  reader_.reset();
}

void TDecoder::Refuse(const std::string& why) {
  // Nothing more can be read, so the stream's remains are let go; the synthesisers keep the
  // last block of each channel for Finish.
  reader_.reset();
  receiver_.reset();
  Fail(why);
}

void TDecoder::Decode(const std::uint32_t* data, std::int32_t nbits) {
  ThrowIfFailed();
  if (!reader_) throw EBlockCodecError("The decoder is finished");
  if (nbits < 1) return;
  if (data == nullptr) throw EBlockCodecError("No stream data to decode");
  for (std::int32_t at = 0; at < nbits; at += kDecoderPieceBits) {
    try {
      DecodePiece(data + at / 32, std::min(kDecoderPieceBits, nbits - at));
    } catch (const EBlockCodecError& error) {
      Refuse(error.Message());
    } catch (const ESF6StreamError& error) {
      Refuse(error.Message());
    } catch (const std::exception& error) {
      // A frame may have been read and not delivered; the stream cannot go on from here.
      Refuse(std::string("Decoding failed: ") + error.what());
    }
  }
}

void TDecoder::DecodePiece(const std::uint32_t* data, std::int32_t nbits) {
  receiver_->PutBlock(data, nbits);
  PublishHeader();
  // Whatever has arrived has been read up to the last item that is still incomplete; bits
  // beyond that lie after the end of the stream or behind a block with no body.
  if (receiver_->GetAvailable() > kMaxStalledBits) {
    throw EBlockCodecError("SF6 stream refused: " + std::to_string(receiver_->GetAvailable()) +
                           " bits cannot be decoded (the stream has ended or holds a block of kind 3)");
  }
}

void TDecoder::PublishHeader() {
  if (header_published_ || !reader_ || !reader_->HeaderRead()) return;
  header_published_ = true;
  CopyField(caller_settings_, settings_, offsetof(TCoderSettings, Overlap), sizeof settings_.Overlap);
  CopyField(caller_settings_, settings_, offsetof(TCoderSettings, GridOrder), sizeof settings_.GridOrder);
  CopyField(caller_settings_, settings_, offsetof(TCoderSettings, PhaseBits), sizeof settings_.PhaseBits);
  CopyField(caller_settings_, settings_, offsetof(TCoderSettings, MaxPhases), sizeof settings_.MaxPhases);
  CopyField(caller_settings_, settings_, offsetof(TCoderSettings, LevelRange), sizeof settings_.LevelRange);
  CopyField(caller_config_, config_, offsetof(TChannelConfig, Channels), sizeof config_.Channels);
  CopyField(caller_config_, config_, offsetof(TChannelConfig, Rate), sizeof config_.Rate);
}

void TDecoder::FrameReady(std::int32_t channel, const TCodecFrame& frame) {
  if (!synthesisers_created_) {
    // The caller may look at the stream's configuration from its first callback on.
    PublishHeader();
    for (std::int32_t c = 0; c < config_.Channels; ++c) {
      synthesisers_.push_back(std::make_unique<TSintezator>(
          settings_, c, config_.Rate, [this](std::int32_t out, const std::int16_t* samples, std::int32_t count) {
            if (callback_ != nullptr) Deliver([&] { callback_(ctx_, samples, count, out); });
          }));
    }
    synthesisers_created_ = true;
  }
  // The reader has refused any block of a channel the header does not have.
  synthesisers_.at(static_cast<std::size_t>(channel))->PutFrame(frame);
}

void TDecoder::Finish() {
  reader_.reset();
  for (auto& synthesiser : synthesisers_) {
    if (synthesiser) synthesiser->Finish();
    synthesiser.reset();
  }
  synthesisers_.clear();
  receiver_.reset();
}
