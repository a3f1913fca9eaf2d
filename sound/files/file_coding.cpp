// EncodeToSF6File, DecodeSF6Stream, ReadSF6Info, WavToSF6, ULawToSF6, SF6toWav: whole-file coding
// and decoding.
#include "sound/files/file_coding.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/files/atomicfile.h"
#include "platform/files/cfile.h"
#include "platform/files/file_kind.h"
#include "sound/codec/analysis.h"
#include "sound/codec/bit_transport.h"
#include "sound/codec/frame_filter.h"
#include "sound/codec/rounding.h"
#include "sound/codec/synthesis.h"
#include "sound/files/sample_sources.h"
#include "sound/files/wav_receivers.h"

namespace {

// Both the word size of the stream and the most zero padding the reader accepts after the last
// frame: one whole word.
constexpr std::int64_t kWordBits = 32;

// Every settings fault becomes an ESF6WriteError with this prefix, so the file exports see it as
// one failure like any other.
[[noreturn]] void RefuseSettings(const std::string& why) { throw ESF6WriteError("Coder settings refused: " + why); }

// Bit I of a stream stored as little-endian 32-bit words, most significant bit first.
bool StreamBit(const std::vector<std::uint8_t>& words, std::int64_t bit) {
  // Byte offset of the word that holds the bit, four bytes per word: bit 37 lies in word 1, bytes
  // 4 to 7.
  const std::size_t word = static_cast<std::size_t>(bit / kWordBits) * 4;
  // The four bytes are put together least significant first, as the stream stores its words.
  const std::uint32_t value =
      static_cast<std::uint32_t>(words[word]) | static_cast<std::uint32_t>(words[word + 1]) << 8 |
      static_cast<std::uint32_t>(words[word + 2]) << 16 | static_cast<std::uint32_t>(words[word + 3]) << 24;
  // Bits are counted from the top of each word: bit 37 is 37 % 32 = 5, shifted down by 26, the
  // sixth bit from the most significant end.
  return (value >> (31 - bit % kWordBits)) & 1u;
}

// A named pipe at the destination would hold a conversion up until a reader came, for ever when
// none does, and a reader that left early would end the caller's whole process with SIGPIPE.
bool IsNamedPipe(const std::string& file_name) {
  // The error_code form keeps status from throwing; a destination that does not exist yet gives a
  // status that is no FIFO, so the conversion goes on and creates it.
  std::error_code error;
  return std::filesystem::is_fifo(std::filesystem::status(file_name, error));
}

}  // namespace

// ---- settings ---------------------------------------------------------------------------------

void CheckCoderSettings(const TCoderSettings& settings) {
  // CoderSettingsFault gives an empty text for usable settings and otherwise the reason that is
  // passed into the exception.
  const std::string fault = CoderSettingsFault(settings);
  if (!fault.empty()) RefuseSettings(fault);
}

// ---- coding -----------------------------------------------------------------------------------

void EncodeToSF6File(TSampleSource& source, const TCoderSettings& settings, const std::string& file_name,
                     const TCodeProgressCallback& progress) {
  // Checked before the source is read or any output is made, so refused settings leave no file.
  CheckCoderSettings(settings);
  // The decoder blends frames by the overlap it reads from the header, in whole hundredths;
  // stepping by that same value keeps the two sides on the same sample grid.
  TCoderSettings coding = settings;
  coding.Overlap = StoredOverlap(settings.Overlap);
  const std::int32_t frame_size = coding.FrameSize;
  // FrameSize 512 with a stored overlap of 50 gives 256, so a full frame advances the source by
  // 512 - 256 = 256 samples.
  const std::int32_t overlap = sf6::RoundToInt32(static_cast<double>(frame_size) * coding.Overlap / 100);
  const std::int32_t channels = source.Channels();
  const std::int32_t rate = source.Rate();

  TCodeProgress record{};
  record.Rate = rate;
  record.Channels = channels;
  record.BytesPerSample = source.BytesPerSample();
  record.Length = source.TotalLength();

  TSF6Stat stat(rate);
  const TChannelConfig config{channels, rate, 0};
  // Refused before the AtomicFile below exists, so no temporary file is made for a pipe.
  if (IsNamedPipe(file_name))
    throw ETransiverError("Cannot write file " + file_name + ": it is a named pipe, not a file");
  platform::AtomicFile output(file_name);
  // The transport writes to the temporary path; the destination name is taken only at Commit.
  TFileTransiver transport(TTransiverMode::Writer, output.Path());
  {
    TSF6Codec writer(coding, config, frame_size / 2 - 1, &stat, transport);
    // The pipeline runs analysis, then filter, then writer. Each lambda captures an object built
    // earlier, and they are destroyed in reverse order, so analysis goes first.
    TFiltr filter(coding, rate, channels,
                  [&writer](std::int32_t channel, TCodecFrame& frame) { writer.PutFrame(channel, frame); });
    TAnalizator analysis(coding, channels, rate,
                         [&filter](std::int32_t channel, TCodecFrame& frame) { filter.Process(channel, frame); });

    // How far each channel's source moves before its next read: 0 for the first read, then the
    // step computed after it.
    std::vector<std::int32_t> advance(static_cast<std::size_t>(channels), 0);
    TCodecFrame frame;
    while (!source.Eof()) {
      for (std::int32_t channel = 0; channel < channels; ++channel) {
        std::int32_t& step = advance[static_cast<std::size_t>(channel)];
        const std::int16_t* samples = nullptr;
        const std::int32_t got = source.Read(channel, samples, step, frame_size);
        // A channel with nothing left is skipped, and the rounds go on until the source reports
        // its end.
        if (got <= 0 || samples == nullptr) continue;
        frame.Count = std::min(got, frame_size);
        frame.Kind = FrameSpectral;
        analysis.Analyse(channel, samples, frame);
        // A short last frame is not overlapped: it ends the channel.
        step = got >= frame_size ? frame.Count - overlap : frame.Count;
        // Done counts the samples the source moves on by, so overlapped samples are counted once.
        record.Done += step;
        record.Bits = transport.GetBitCount();
      }
      // Called once per round of channels, even when every channel was skipped in it.
      progress(&record);
    }
    // Finish runs while the pipeline still exists; the block then destroys it before the transport
    // is closed.
    writer.Finish();
  }
  transport.Close();
  // Reached only if nothing above threw, so a failed coding never takes the destination name.
  output.Commit();
}

// ---- decoding ---------------------------------------------------------------------------------

TDecodeEnd DecodeSF6Stream(const TCoderSettings& settings, const TChannelConfig& config, TSF6Codec& reader,
                           TSampleReceive& receiver, TPlayInfo& info, const TPlayProgressCallback& progress) {
  std::vector<std::unique_ptr<TSintezator>> synthesis;
  for (std::int32_t channel = 0; channel < config.Channels; ++channel) {
    synthesis.push_back(std::make_unique<TSintezator>(settings, channel, config.Rate, receiver));
  }
  TDecodeEnd end;
  // Starts at the bits read so far, so a stream with no frames is judged from the end of its
  // header.
  end.FrameEndBits = reader.GetBitCount();
  std::int32_t channel = 0;
  TCodecFrame frame;
  // A negative channel count gives an empty table; no frame can then pass the channel check above
  // the lookup.
  std::vector<std::int64_t> decoded(static_cast<std::size_t>(std::max(config.Channels, 0)), 0);
  while (reader.ReadFrame(channel, frame)) {
    // The reader refuses blocks of channels its header does not have; the configuration given
    // here must be the one it filled.
    if (channel < 0 || channel >= config.Channels) {
      throw ESF6StreamError("A frame of channel " + std::to_string(channel) + " in a decoder of " +
                            std::to_string(config.Channels) + " channels");
    }
    std::int64_t& ahead = decoded[static_cast<std::size_t>(channel)];
    ahead += std::max(frame.Count, 0);
    const std::int64_t behind = *std::min_element(decoded.begin(), decoded.end());
    // A channel may lead the least-decoded channel by kMaxChannelLead samples at most; with one
    // channel, ahead and behind are the same value and never differ.
    if (ahead - behind > kMaxChannelLead) {
      throw ESF6StreamError("SF6 stream refused: channel " + std::to_string(channel) + " runs more than " +
                            std::to_string(kMaxChannelLead) + " samples ahead of another");
    }
    synthesis[static_cast<std::size_t>(channel)]->PutFrame(frame);
    info.SamplesDecoded += frame.Count;
    // The frame object is reused by the next ReadFrame, so its contents are released once the
    // synthesiser has taken them.
    FreeCodecFrame(frame);
    // Updated only after a whole frame, so it marks the end of the last complete frame for
    // CheckSF6StreamEnd.
    end.FrameEndBits = reader.GetBitCount();
    // The caller writes the state byte from its own thread while a file plays.
    if (PlayState(info) == PlayStateStop) {
      end.Stopped = true;
      break;
    }
    progress(&info);
  }
  // Only an unstopped decode can be cut short inside a block; a stopped one is never reported as
  // such.
  end.InsideBlock = !end.Stopped && reader.BlockFramesLeft() > 0;
  // Each synthesiser still holds its channel's last block.
  for (auto& channel_synthesis : synthesis) channel_synthesis->Finish();
  return end;
}

void ReadSF6Info(TCoderSettings& settings, TChannelConfig& config, const std::string& file_name, TPlayInfo& info) {
  // Every field is reset, so a record reused from an earlier file keeps no counts.
  info.State = PlayStatePlaying;
  info.Rate = 0;
  info.Channels = 0;
  info.Reserved = 0;
  info.SamplesDecoded = 0;
  info.SamplesPlayed = 0;
  info.FileBits = 0;

  std::int64_t size = -1;
  {
    // A named pipe would hold up the open below; a device has no size to check the stream by.
    if (const std::string kind = platform::NotAFileReason(file_name); !kind.empty())
      throw ETransiverError("Cannot open file " + file_name + ": it is " + kind + ", not a file");
    // The UniqueFile closes when this block ends, before the transport below opens the file again.
    platform::UniqueFile file(std::fopen(file_name.c_str(), "rb"));
    if (!file) throw ETransiverError("Cannot open file " + file_name + ": " + std::strerror(errno));
    unsigned char magic[4] = {};
    const std::size_t got = std::fread(magic, 1, sizeof magic, file.get());
    if (got != sizeof magic || std::memcmp(magic, "SF6\0", 4) != 0) {
      throw ESF6StreamError(file_name + " is not an SF6 file: it does not begin with \"SF6\"");
    }
    // If the seek or ftello fails, size stays -1 and the error below reports errno.
    if (fseeko(file.get(), 0, SEEK_END) == 0) size = ftello(file.get());
    if (size < 0) throw ETransiverError("Cannot read file " + file_name + ": " + std::strerror(errno));
  }
  if (size % 4 != 0) {
    throw ESF6StreamError(file_name + " is cut short or damaged: an SF6 file is made of whole 32-bit words");
  }

  TFileTransiver transport(TTransiverMode::Reader, file_name);
  const std::unique_ptr<TSF6Codec> reader = TSF6Codec::CreateReader(settings, config, transport);
  // CreateReader fills Settings and Config from the header; the transport is then closed, and each
  // decode opens its own.
  if (!reader->HeaderRead()) throw ESF6StreamError(file_name + " is cut short: its SF6 header is not complete");
  transport.Close();
  // A file of 1000 bytes gives 8000 bits, the bound CheckSF6StreamEnd tests against.
  info.FileBits = size * 8;
}

void CheckSF6StreamEnd(const std::string& file_name, std::int64_t file_bits, const TDecodeEnd& end) {
  if (end.Stopped) return;
  if (end.InsideBlock) throw ESF6StreamError(file_name + " is cut short: its last block of frames is not complete");
  // Example: FrameEndBits 7990 and file_bits 8000 give rest 10. Bits 7990 to 7999 must then be
  // zero. A rest of 32 is one whole zero word, and a rest of 33 is refused.
  const std::int64_t rest = file_bits - end.FrameEndBits;
  // The writer pads the stream's last word with zero bits, and stores one word of them when the
  // stream ends on a word boundary; anything more is a stream the reader could not follow.
  bool clean = rest >= 0 && rest <= kWordBits;
  if (clean && rest > 0) {
    const std::int64_t first_word = end.FrameEndBits / kWordBits;
    // With the numbers above, first_word is 249 and words is 250 - 249 = 1, so only bytes 996 to
    // 999 are read.
    const std::int64_t words = file_bits / kWordBits - first_word;
    std::vector<std::uint8_t> tail(static_cast<std::size_t>(words) * 4);
    platform::UniqueFile file(std::fopen(file_name.c_str(), "rb"));
    if (!file || fseeko(file.get(), first_word * 4, SEEK_SET) != 0 ||
        std::fread(tail.data(), 1, tail.size(), file.get()) != tail.size()) {
      throw ETransiverError("Cannot read file " + file_name);
    }
    // The scan stops at the first set bit; bit positions are shifted to be relative to the tail
    // buffer.
    for (std::int64_t bit = end.FrameEndBits; bit < file_bits && clean; ++bit) {
      clean = !StreamBit(tail, bit - first_word * kWordBits);
    }
  }
  if (!clean) {
    throw ESF6StreamError(file_name + " is damaged or cut short: its SF6 stream cannot be read past byte " +
                          std::to_string(end.FrameEndBits / 8));
  }
}

// ---- conversions ------------------------------------------------------------------------------

namespace vwsf6dllmain {

void WavToSF6(const TCoderSettings& settings, const std::string& wav_name, const std::string& sf6_name,
              const TCodeProgressCallback& progress) {
  // Checked here too, so refused settings fail before the source file is opened.
  CheckCoderSettings(settings);
  TStereoWavFileSource source;
  source.Open(wav_name);
  EncodeToSF6File(source, settings, sf6_name, progress);
}

void ULawToSF6(const TCoderSettings& settings, const std::string& ulaw_name, const std::string& sf6_name,
               const TCodeProgressCallback& progress) {
  CheckCoderSettings(settings);
  TULawFileSource source;
  source.Open(ulaw_name);
  EncodeToSF6File(source, settings, sf6_name, progress);
}

void SF6toWav(TCoderSettings& settings, const std::string& sf6_name, const std::string& wav_name,
              const TPlayProgressCallback& progress) {
  TPlayInfo info{};
  TChannelConfig config{};
  ReadSF6Info(settings, config, sf6_name, info);
  // Refused before the output file exists, so nothing is created for such a stream.
  if (config.Channels > 2) {
    throw ESF6StreamError(sf6_name + " holds " + std::to_string(config.Channels) +
                          " channels; a WAV file made from it holds one or two");
  }
  // ReadSF6Info closed its transport, so the stream is opened again from its start and the header
  // is read a second time.
  TFileTransiver transport(TTransiverMode::Reader, sf6_name);
  const std::unique_ptr<TSF6Codec> reader = TSF6Codec::CreateReader(settings, config, transport);
  if (!reader->HeaderRead()) throw ESF6StreamError(sf6_name + " is cut short: its SF6 header is not complete");

  // Tested before the AtomicFile is made, as in EncodeToSF6File.
  if (IsNamedPipe(wav_name)) throw ECreateWaveError("Can not create file!\r" + wav_name + ": a named pipe, not a file");
  platform::AtomicFile output(wav_name);
  TStereoWavFileReceive receiver;
  // The last argument gives 2 bytes per sample, the 16-bit samples that file_coding.h promises.
  receiver.Open(output.Path(), config.Rate, static_cast<std::uint16_t>(config.Channels), 2);
  const TDecodeEnd end = DecodeSF6Stream(settings, config, *reader, receiver, info, progress);
  // Checked before Close and Commit, so a damaged stream leaves no WAV file; a stopped decode
  // passes at once and keeps what was decoded.
  CheckSF6StreamEnd(sf6_name, info.FileBits, end);
  receiver.Close();
  // Only now does the complete WAV file take the destination name.
  output.Commit();
}

}  // namespace vwsf6dllmain
