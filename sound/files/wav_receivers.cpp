// TWavFileReceive, TStereoWavFileReceive: received samples written to mono and stereo WAV files.
#include "sound/files/wav_receivers.h"

#include <algorithm>

// --- TWavFileReceive ---

TWavFileReceive::TWavFileReceive() : TWavFileReceive(std::make_unique<TWavFileWriter>(kBufferSamples)) {}

TWavFileReceive::TWavFileReceive(std::unique_ptr<TWavFileWriter> writer) : writer_(std::move(writer)) {}

TWavFileReceive::~TWavFileReceive() {
  try {
    // The qualified call names this class's Close. Destruction would reach no override anyway.
    TWavFileReceive::Close();
  } catch (...) {
    // Destruction cannot report; callers that need to know call Close themselves.
  }
}

void TWavFileReceive::Open(const std::string& file_name, std::int32_t rate, std::uint16_t channels,
                           std::uint16_t bytes_per_sample) {
  file_name_ = file_name;
  // The format is set before the open, because the open writes the header from it.
  writer_->SetFormat(channels, bytes_per_sample, rate);
  writer_->Open(file_name);
  Open();
}

void TWavFileReceive::Open() {
  TSampleReceive::Open();
  // The rate is taken from the writer, so it matches what the header was written with.
  rate_ = writer_->SampleRate();
}

void TWavFileReceive::Close() {
  // The sizes are patched before the close, while the file is still open.
  writer_->UpdateHeader();
  writer_->Close();
}

std::int32_t TWavFileReceive::PutSamples(std::int32_t channel, const std::int16_t* samples, std::int32_t count) {
  (void)channel;
  // Every channel feeds the same stream, so samples are stored in the order they arrive.
  writer_->Buffer().Write(samples, count);
  Advance(count);
  return count;
}

void TWavFileReceive::PutSample(std::int32_t channel, std::int16_t value) {
  (void)channel;
  writer_->Buffer().Write(&value, 1);
  Advance(1);
}

// --- TStereoWavFileReceive ---

TStereoWavFileReceive::TStereoWavFileReceive()
    : TWavFileReceive(std::make_unique<TStereoWavFileWriter>(kBufferSamples)),
      threshold_(writer_->Buffer().Capacity() / 4) {}

TStereoWavFileReceive::~TStereoWavFileReceive() {
  try {
    TStereoWavFileReceive::Close();
  } catch (...) {
    // Destruction cannot report; callers that need to know call Close themselves.
  }
}

void TStereoWavFileReceive::Open() {
  // Samples left from an earlier file must not pair with the new file's samples.
  lists_[0].Clear();
  lists_[1].Clear();
  TWavFileReceive::Open();
}

void TStereoWavFileReceive::Close() {
  // Writes every pair still queued, even below the threshold. This happens only while the file is
  // open.
  if (writer_->IsOpen()) WriteReady(true);
  // Samples by which one channel ran ahead of the other have no partner to form frames with.
  lists_[0].Clear();
  lists_[1].Clear();
  TWavFileReceive::Close();
}

std::int32_t TStereoWavFileReceive::PutSamples(std::int32_t channel, const std::int16_t* samples, std::int32_t count) {
  if (count < 1) return count;
  // Samples for another channel are dropped, but pairs already queued may still go out.
  if (channel != 0 && channel != 1) {
    WriteReady(false);
    return 0;
  }
  // A one-channel file never takes channel 1, so its samples are not kept at all.
  if (channel == 0 || writer_->Channels() >= 2) {
    // The lead is checked before the add, so a refused call leaves both queues unchanged.
    CheckLead(channel, count);
    lists_[channel].AddMany(samples, count);
  }
  WriteReady(false);
  return count;
}

void TStereoWavFileReceive::PutSample(std::int32_t channel, std::int16_t value) {
  if (channel == 0 || (channel == 1 && writer_->Channels() >= 2)) {
    CheckLead(channel, 1);
    lists_[channel].Add(value);
  }
  WriteReady(false);
}

void TStereoWavFileReceive::CheckLead(std::int32_t channel, std::int32_t count) const {
  if (writer_->Channels() < 2) return;
  // For example, with 100 queued on channel 0 and 20 on channel 1, 50 more for channel 0 give a
  // lead of 130.
  const std::int64_t lead = static_cast<std::int64_t>(lists_[channel].Count()) + count - lists_[1 - channel].Count();
  if (lead > kMaxHeldChannelLead) {
    throw EWriteWaveError("Write file error! Channel " + std::to_string(channel) + " runs more than " +
                          std::to_string(kMaxHeldChannelLead) + " samples ahead of the other: " + file_name_);
  }
}

void TStereoWavFileReceive::WriteReady(bool closing) {
  const bool two_channels = writer_->Channels() >= 2;
  const std::int32_t n = two_channels ? std::min(lists_[0].Count(), lists_[1].Count()) : lists_[0].Count();
  // Outside closing, pairs are written only in batches of at least a quarter of the writer's
  // buffer.
  if (closing ? n <= 0 : n < threshold_) return;
  // A mono file has no second queue, so null is passed for the right channel.
  StereoWriter().StereoBuffer().WritePair(lists_[0].GetData(), two_channels ? lists_[1].GetData() : nullptr, n);
  // Only the written pairs are removed. Samples by which one channel runs ahead stay queued.
  lists_[0].Delete(0, n);
  if (two_channels) lists_[1].Delete(0, n);
}
