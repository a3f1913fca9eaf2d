// TSF6Codec: the SF6 stream's header, blocks and frame queues, written and read.
#include "sound/codec/sf6_codec.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "sound/codec/rounding.h"

namespace {

// A queue that reaches this many frames is written out before it takes another, so a spectral
// block holds at most 32 frames.
constexpr std::int32_t kMaxQueuedFrames = 32;
// The 6-bit count field of a block header tops out at 63, so longer silences are split into
// several block headers.
constexpr std::int32_t kMaxBlockFrames = 63;
// The largest run one 16-bit silence field can carry; longer silence is spread over several runs.
constexpr std::int64_t kMaxSilenceRun = 65535;
constexpr std::int32_t kMaxFrameCount = 4095;  // the 12-bit sample count of a spectral frame

// Wire codes of the frame kinds; the map is its own inverse.
constexpr std::uint8_t kKindCode[4] = {0, 1, 3, 2};

// The largest sample count a spectral frame may stand for: twice its bins, capped by the 12-bit
// field. For example, NBins 511 gives min(4095, 1024) = 1024.
std::int32_t MaxSpectralCount(std::int32_t nbins) { return std::min(kMaxFrameCount, 2 * (nbins + 1)); }

}  // namespace

// ---- construction ---------------------------------------------------------------------------

TSF6Codec::TSF6Codec(const TCoderSettings& settings, const TChannelConfig& config, std::int32_t nbins, TSF6Stat* stat,
                     TTransiver& writer)
    : settings_(settings),
      rate_(config.Rate),
      transport_(writer),
      mode_(TTransiverMode::Writer),
      nbins_(nbins),
      channels_(config.Channels),
      stat_(stat) {
  // The stream's frames are those of its bin count, whatever frame size the settings name.
  TCoderSettings layout = settings;
  // An NBins outside 0..kMaxFrameBins-1 gives FrameSize 0, so the settings check, not this
  // constructor, judges what the stream can hold.
  layout.FrameSize = nbins >= 0 && nbins < kMaxFrameBins ? 2 * (nbins + 1) : 0;
  const std::string wrong = CoderSettingsFault(layout, &config, TSettingsUse::Stream);
  if (!wrong.empty()) throw ESF6WriteError("An SF6 stream cannot hold these settings: " + wrong);
  // The width of the channel field in every block header, shared by writer and reader.
  channel_bits_ = sf6::RoundLog2(config.Channels);

  // One frame queue and one sample total per channel, indexed by channel number.
  queues_.resize(static_cast<std::size_t>(channels_));
  queued_samples_.assign(static_cast<std::size_t>(channels_), 0);
  // The spectral coder writes through the same transport and adds to the same bit counter, so
  // GetBitCount and the statistics include frame bodies.
  spectr_codec_ = std::make_unique<TSpectrCodec>(settings_, transport_, bit_counter_);
  // The header goes out before any block, since PutFrame may write a block at once.
  WriteHeader();
}

TSF6Codec::TSF6Codec(TReaderTag, TCoderSettings& settings, TChannelConfig& config, TTransiver& reader,
                     TMemReceiver* receiver)
    : settings_(settings),
      header_settings_(&settings),
      header_config_(&config),
      transport_(reader),
      receiver_(receiver),
      mode_(TTransiverMode::Reader) {
  // Only a reader fed by a receiver keeps a half-read frame body to resume; a plain reader drops
  // it.
  spectr_codec_ = std::make_unique<TSpectrCodec>(settings_, transport_, bit_counter_, receiver_ != nullptr);
}

std::unique_ptr<TSF6Codec> TSF6Codec::CreateReader(TCoderSettings& settings, TChannelConfig& config,
                                                   TTransiver& reader) {
  // With no receiver, a header cut short leaves header_read_ false, and ReadFrame then returns
  // false for good.
  std::unique_ptr<TSF6Codec> codec(new TSF6Codec(TReaderTag{}, settings, config, reader, nullptr));
  codec->header_read_ = codec->ReadHeader();
  return codec;
}

std::unique_ptr<TSF6Codec> TSF6Codec::CreateReaderEx(TCoderSettings& settings, TChannelConfig& config,
                                                     TMemReceiver& receiver) {
  std::unique_ptr<TSF6Codec> codec(new TSF6Codec(TReaderTag{}, settings, config, receiver, &receiver));
  // A header that has only partly arrived must be read again from its start later.
  receiver.SavePosition();
  codec->header_read_ = codec->ReadHeader();
  // Commits the bits when the header was read whole, else rolls the receiver back so
  // DecodeAvailable can read the header again from its first bit.
  receiver.RestorePosition(codec->header_read_);
  return codec;
}

TSF6Codec::~TSF6Codec() {
  // A reader has nothing queued and writes nothing.
  if (mode_ != TTransiverMode::Writer) return;
  try {
    Finish();
  } catch (...) {
    // Destruction cannot report; callers that need to know call Finish themselves.
  }
}

// ---- bit fields -----------------------------------------------------------------------------

void TSF6Codec::Write(std::uint32_t value, std::int32_t bits) {
  transport_.WriteBits(static_cast<std::int32_t>(value), static_cast<std::uint8_t>(bits));
  bit_counter_ += bits;
}

bool TSF6Codec::Read(std::uint32_t& value, std::int32_t bits) {
  // Counts the bits asked for, whether or not the transport delivers them all.
  bit_counter_ += bits;
  // Succeeds only when every requested bit arrived.
  return transport_.ReadBits(value, static_cast<std::uint8_t>(bits)) == bits;
}

// ---- writer ---------------------------------------------------------------------------------

void TSF6Codec::WriteHeader() {
  // The four magic bytes, then the fields in the order and widths ReadHeader expects: 120 bits in
  // all.
  Write(0, 8);
  Write('6', 8);
  Write('F', 8);
  Write('S', 8);
  Write(static_cast<std::uint32_t>(rate_), 16);
  Write(static_cast<std::uint32_t>(nbins_), 16);
  Write(static_cast<std::uint32_t>(channels_), 8);
  // Overlap travels in hundredths, so 0.75 is written as 75.
  Write(static_cast<std::uint32_t>(sf6::RoundToInt32(settings_.Overlap * 100)), 16);
  Write(static_cast<std::uint32_t>(settings_.MaxPhases), 16);
  Write(static_cast<std::uint32_t>(settings_.PhaseBits), 4);
  Write(static_cast<std::uint32_t>(settings_.GridOrder), 4);
  Write(static_cast<std::uint32_t>(settings_.LevelRange), 8);
}

void TSF6Codec::WriteBlockHeader(std::int32_t channel, std::uint8_t kind, std::int32_t count) {
  Write(static_cast<std::uint32_t>(channel), channel_bits_);
  // The kind is mapped through kKindCode; ReadBlockHeader maps it back with the same table.
  Write(kKindCode[kind & 3], 2);
  // Count 0 is never written here, because the reader takes it for the end of the stream.
  Write(static_cast<std::uint32_t>(count), 6);
}

void TSF6Codec::PutFrame(std::int32_t channel, const TCodecFrame& frame) {
  if (mode_ != TTransiverMode::Writer) throw ESF6WriteError("Frames can only be put into an SF6 writer");
  if (channel < 0 || channel >= channels_) {
    throw ESF6WriteError("An SF6 stream of " + std::to_string(channels_) + " channels has no channel " +
                         std::to_string(channel));
  }
  // Kinds above FrameNoBody have no wire code.
  if (frame.Kind > FrameNoBody) throw ESF6WriteError("SF6 frames have no kind " + std::to_string(frame.Kind));
  if (frame.IsSpectral()) {
    if (frame.NBins != nbins_) {
      throw ESF6WriteError("A spectral frame of " + std::to_string(frame.NBins + 1) + " bins in a stream of " +
                           std::to_string(nbins_ + 1));
    }
    if (frame.Count < 1 || frame.Count > MaxSpectralCount(nbins_)) {
      throw ESF6WriteError("A spectral frame of " + std::to_string(nbins_ + 1) + " bins cannot stand for " +
                           std::to_string(frame.Count) + " samples");
    }
    const auto bins = static_cast<std::size_t>(nbins_) + 1;
    if (frame.Levels.size() != bins || frame.Phases.size() != bins) {
      throw ESF6WriteError("A spectral frame lacks its levels or phases");
    }
    if (!std::all_of(frame.Phases.begin(), frame.Phases.end(), [](double p) { return std::isfinite(p); })) {
      throw ESF6WriteError("A spectral frame holds a phase that is not a number");
    }
  } else if (frame.Count < 0) {
    throw ESF6WriteError("A frame cannot stand for " + std::to_string(frame.Count) + " samples");
  }

  const auto index = static_cast<std::size_t>(channel);
  TQueue& queue = queues_[index];
  // A frame joins the queue when the queue is empty, or when it has the queue's kind, the queue
  // holds fewer than 32 frames and the sample total stays within int32 range, which keeps the
  // silence total cast below exact.
  const bool joins =
      queue.Count() == 0 || (queue.Items(0)->Kind == frame.Kind && queue.Count() < kMaxQueuedFrames &&
                             queued_samples_[index] + frame.Count <= std::numeric_limits<std::int32_t>::max());
  if (!joins) {
    // The old queue is written before the new frame is added, so each channel's blocks keep the
    // order in which frames were put.
    WriteBlock(channel, queue);
    ClearQueue(queue);
    queued_samples_[index] = 0;
  }
  // Add returns the new item's index; the caller's frame is copied into it, so the caller keeps
  // its own arrays.
  CopyCodecFrame(frame, *queue.Items(queue.Add(TCodecFrame{})));
  queued_samples_[index] += frame.Count;
}

void TSF6Codec::Finish() {
  if (mode_ != TTransiverMode::Writer) return;
  // Channels are flushed in rising order, whatever order their frames came in.
  for (std::int32_t channel = 0; channel < channels_; ++channel) {
    const auto index = static_cast<std::size_t>(channel);
    WriteBlock(channel, queues_[index]);
    ClearQueue(queues_[index]);
    queued_samples_[index] = 0;
  }
}

void TSF6Codec::WriteBlock(std::int32_t channel, TQueue& queue) {
  if (queue.Count() == 0) return;
  switch (queue.Items(0)->Kind) {
    case FrameSilence: WriteSilenceBlock(channel, queue); break;
    case FrameSpectral:
    case FrameSpectral2: WriteSpectrumBlock(channel, queue); break;
    // Frames of kind 3 are queued but leave no bits; ClearQueue still frees them.
    default: break;  // kind 3 has no body and is never written
  }
}

void TSF6Codec::ClearQueue(TQueue& queue) {
  for (std::int32_t i = 0; i < queue.Count(); ++i) FreeCodecFrame(*queue.Items(i));
  queue.Clear();
}

void TSF6Codec::WriteSilenceBlock(std::int32_t channel, TQueue& queue) {
  std::int64_t total = 0;
  for (std::int32_t i = 0; i < queue.Count(); ++i) total += queue.Items(i)->Count;
  // Silence of no samples is not written at all: its block header would carry the count 0,
  // which every reader takes for the end of the stream.
  if (total == 0) return;
  const std::int64_t start = bit_counter_;
  std::int64_t written = 0;
  // Starting at the limit makes the first pass write a block header.
  std::int32_t run_no = kMaxBlockFrames;
  do {
    if (run_no == kMaxBlockFrames) {
      // Rounds up. For 200000 samples, (200000 + 65534) / 65535 = 4 runs: three of 65535 and one
      // of 3395.
      const std::int64_t runs_left = (total - written + kMaxSilenceRun - 1) / kMaxSilenceRun;
      WriteBlockHeader(channel, FrameSilence,
                       static_cast<std::int32_t>(std::min<std::int64_t>(kMaxBlockFrames, runs_left)));
      run_no = 0;
    }
    // Each run is at least 1 and at most 65535, so it fits the 16-bit field and is never taken for
    // anything else.
    const std::int64_t run = std::min(total - written, kMaxSilenceRun);
    Write(static_cast<std::uint32_t>(run), 16);
    written += run;
    ++run_no;
  } while (written < total);
  if (stat_ != nullptr) {
    TCodecFrame merged;
    merged.Count = static_cast<std::int32_t>(total);
    merged.Kind = FrameSilence;
    // The statistics see one merged frame for the whole silence, with the bits of every header and
    // run it took.
    stat_->AddFrame(merged, static_cast<std::int32_t>(bit_counter_ - start));
  }
}

void TSF6Codec::WriteSpectrumBlock(std::int32_t channel, TQueue& queue) {
  // At most 32 frames are queued, so in practice only i = 0 writes a block header.
  const std::int32_t frames = queue.Count();
  for (std::int32_t i = 0; i < frames; ++i) {
    const TCodecFrame& frame = *queue.Items(i);
    // Taken before the block header, so the header's bits are charged to the block's first frame.
    const std::int64_t start = bit_counter_;
    // Spectral blocks are always labelled kind 2, whatever their frames are.
    if (i % kMaxBlockFrames == 0) WriteBlockHeader(channel, FrameSpectral2, std::min(kMaxBlockFrames, frames - i));
    // PutFrame has already checked that Count lies in 1..4095, so it fits these 12 bits.
    Write(static_cast<std::uint32_t>(frame.Count), 12);
    spectr_codec_->EncodeFrame(frame);
    if (stat_ != nullptr) stat_->AddFrame(frame, static_cast<std::int32_t>(bit_counter_ - start));
  }
}

// ---- reader ---------------------------------------------------------------------------------

void TSF6Codec::Refuse(const std::string& why) {
  // Kept so that every later ReadFrame or DecodeAvailable throws the same error.
  refused_ = "SF6 stream refused: " + why;
  throw ESF6StreamError(refused_);
}

void TSF6Codec::ThrowIfRefused() const {
  if (!refused_.empty()) throw ESF6StreamError(refused_);
}

bool TSF6Codec::ReadHeader() {
  std::uint32_t fields[12] = {};
  // Mirrors WriteHeader: 4 x 8 + 16 + 16 + 8 + 16 + 16 + 4 + 4 + 8 = 120 bits.
  static constexpr std::int32_t kWidths[12] = {8, 8, 8, 8, 16, 16, 8, 16, 16, 4, 4, 8};
  // The magic bytes are not compared; only whole fields matter.
  for (int i = 0; i < 12; ++i) {
    // A short read leaves earlier fields consumed; only a receiver's saved position can undo that.
    if (!Read(fields[i], kWidths[i])) return false;
  }
  const auto rate = static_cast<std::int32_t>(fields[4]);
  const auto nbins = static_cast<std::int32_t>(fields[5]);
  const auto channels = static_cast<std::int32_t>(fields[6]);
  const auto overlap = static_cast<std::int32_t>(fields[7]);
  const auto max_phases = static_cast<std::int32_t>(fields[8]);
  const auto phase_bits = static_cast<std::int32_t>(fields[9]);
  const auto grid_order = static_cast<std::int32_t>(fields[10]);
  const auto level_range = static_cast<std::int32_t>(fields[11]);
  TCoderSettings header{};
  // An NBins of kMaxFrameBins or more becomes FrameSize 0, for the settings check to judge.
  header.FrameSize = nbins < kMaxFrameBins ? 2 * (nbins + 1) : 0;
  header.Overlap = overlap / 100.0;
  header.GridOrder = grid_order;
  header.PhaseBits = phase_bits;
  header.MaxPhases = max_phases;
  header.LevelRange = level_range;
  const TChannelConfig fields_config{channels, rate, 0};
  const std::string wrong = CoderSettingsFault(header, &fields_config, TSettingsUse::Stream);
  // Refuse throws, so the caller's settings and config are changed only by a header that passed
  // the check.
  if (!wrong.empty()) Refuse("its header gives " + wrong);

  header_config_->Channels = channels;
  header_config_->Rate = rate;
  nbins_ = nbins;
  channels_ = channels;
  channel_bits_ = sf6::RoundLog2(channels);
  // FrameSize is not written back; the frame size follows from GetNBins.
  header_settings_->Overlap = overlap / 100.0;
  header_settings_->MaxPhases = max_phases;
  header_settings_->PhaseBits = phase_bits;
  header_settings_->GridOrder = grid_order;
  header_settings_->LevelRange = level_range;
  return true;
}

bool TSF6Codec::ReadBlockHeader(std::int32_t& channel, std::uint8_t& kind, std::int32_t& count) {
  std::uint32_t channel_field = 0, kind_field = 0, count_field = 0;
  // Stops at the first field that comes up short.
  if (!Read(channel_field, channel_bits_) || !Read(kind_field, 2) || !Read(count_field, 6)) return false;
  channel = static_cast<std::int32_t>(channel_field);
  kind = kKindCode[kind_field];
  count = static_cast<std::int32_t>(count_field);
  return true;
}

bool TSF6Codec::ReadSilence(TCodecFrame& frame) {
  std::uint32_t run = 0;
  if (!Read(run, 16)) return false;
  frame.Count = static_cast<std::int32_t>(run);
  return true;
}

bool TSF6Codec::ReadSpectrum(TCodecFrame& frame) {
  frame.NBins = nbins_;
  std::uint32_t count = 0;
  if (!Read(count, 12)) return false;
  // Count 0 or a count above twice the bins (for example 1025 with NBins 511) does not fit the
  // header.
  if (count < 1 || count > static_cast<std::uint32_t>(MaxSpectralCount(nbins_))) {
    Refuse("a frame of " + std::to_string(nbins_ + 1) + " bins stands for " + std::to_string(count) + " samples");
  }
  frame.Count = static_cast<std::int32_t>(count);
  const bool ok = spectr_codec_->DecodeFrame(frame);
  // Kept so that ResumeSpectrum can rebuild the frame's Count when the rest of its body arrives.
  if (!ok && spectr_codec_->HasPendingFrame()) pending_count_ = frame.Count;
  return ok;
}

bool TSF6Codec::ResumeSpectrum(std::int32_t& channel, TCodecFrame& frame) {
  // The spectral coder still holds what was decoded; this only restores the frame's kind, bins and
  // count.
  frame = TCodecFrame{};
  frame.Kind = block_kind_;
  frame.NBins = nbins_;
  frame.Count = pending_count_;
  if (!spectr_codec_->DecodeFrame(frame)) return false;
  // A resumed frame counts against its block only once it is complete.
  --block_left_;
  channel = block_channel_;
  return true;
}

bool TSF6Codec::ReadFrame(std::int32_t& channel, TCodecFrame& frame) {
  ThrowIfRefused();
  // A writer, or a reader still waiting for its header, has no frames to give.
  if (mode_ != TTransiverMode::Reader || !header_read_) return false;
  // The block reader stopped inside a frame body: its block header and count are behind us.
  if (spectr_codec_->HasPendingFrame()) return ResumeSpectrum(channel, frame);

  const std::uint8_t remembered_kind = block_kind_;
  const std::int32_t remembered_channel = block_channel_;
  const std::int32_t remembered_left = block_left_;
  // Used when a block header or frame body ran out. With a receiver, the position rolls back to
  // before the block header too, so block_left_ must return to 0 and the header be read again.
  const auto restore = [&] {
    block_kind_ = remembered_kind;
    block_channel_ = remembered_channel;
    block_left_ = remembered_left;
  };

  frame = TCodecFrame{};
  if (block_left_ == 0) {
    std::int32_t block_channel = 0, count = 0;
    std::uint8_t kind = 0;
    if (!ReadBlockHeader(block_channel, kind, count)) {
      restore();
      return false;
    }
    // A block of count 0 is not checked, since it only ends the stream.
    if (count > 0 && block_channel >= channels_) {
      Refuse("a block of channel " + std::to_string(block_channel) + " in a stream of " + std::to_string(channels_) +
             " channels");
    }
    block_channel_ = block_channel;
    block_kind_ = kind;
    block_left_ = count;
  }
  // This also covers a block just read whose count is 0.
  if (block_left_ == 0) return false;  // a block of count 0 ends the stream

  frame.Kind = block_kind_;
  bool ok = false;
  switch (block_kind_) {
    case FrameSilence: ok = ReadSilence(frame); break;
    case FrameSpectral:
    case FrameSpectral2:
      ok = ReadSpectrum(frame);
      // No restore: the block header and count are already consumed, and the next call resumes the
      // frame body.
      if (!ok && spectr_codec_->HasPendingFrame()) return false;  // resumed by the next call
      break;
    // ok stays false, so a kind-3 block is reported as the end of the data.
    default: break;  // kind 3 has no body to read
  }
  if (!ok) {
    restore();
    return false;
  }
  // The frame is counted only after its body is complete.
  --block_left_;
  channel = block_channel_;
  return true;
}

void TSF6Codec::DecodeAvailable(std::int64_t available) {
  // Only the sign of Available is used; how much can be read is decided by the transport.
  if (available <= 0) return;
  ThrowIfRefused();
  if (mode_ != TTransiverMode::Reader) return;
  if (!header_read_) {
    // Same save and restore around the header as in CreateReaderEx.
    if (receiver_ != nullptr) receiver_->SavePosition();
    header_read_ = ReadHeader();
    if (receiver_ != nullptr) receiver_->RestorePosition(header_read_);
    if (!header_read_) return;
  }
  // Runs until ReadFrame finds no more complete frames, or a refusal throws out of the loop.
  for (;;) {
    if (receiver_ != nullptr) receiver_->SavePosition();
    std::int32_t channel = 0;
    TCodecFrame frame;
    const bool ok = ReadFrame(channel, frame);
    // A frame body that ran out of bits keeps what it has read, so those bits stay consumed;
    // anything else that ran out is read again from its start next time.
    if (receiver_ != nullptr) receiver_->RestorePosition(ok || spectr_codec_->HasPendingFrame());
    if (!ok) return;
    // Without a handler, frames are decoded and dropped.
    if (on_frame_) on_frame_(channel, frame);
    // The frame's arrays are released after every call to the handler, so each frame starts empty.
    FreeCodecFrame(frame);
  }
}
