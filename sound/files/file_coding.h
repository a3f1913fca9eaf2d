#pragma once
// EncodeToSF6File, DecodeSF6Stream, WavToSF6, ULawToSF6, SF6toWav, TDecodeEnd: the sound
// engine's whole-file work, a sample source coded into an SF6 file, an SF6 stream decoded into
// a sample receiver, and the conversions behind the exported file functions (WAV or raw u-law
// to SF6, SF6 to WAV). Failures raise exceptions whose messages name the file and the step; the
// exported C functions turn them into their result codes.
//
// A conversion replaces its output file as a whole, as every file the system replaces is
// (platform::AtomicFile): the output is written under a temporary name beside the destination
// and takes the destination's name only once it is complete and on disk, so a failed
// conversion leaves no half-written file behind and a file that was there before stays as it
// was. A destination that is a named pipe is refused before anything is written.
#include <cstdint>
#include <string>

#include "sound/codec/codec_frame.h"
#include "sound/codec/sample_receiver.h"
#include "sound/codec/sample_source.h"
#include "sound/codec/sf6_codec.h"
#include "sound/files/progress.h"

using TCodeProgressCallback = TProgressCallback<TCodeProgress>;
using TPlayProgressCallback = TProgressCallback<TPlayInfo>;

// Raises ESF6WriteError, naming the field, for settings the coder cannot work with: a frame
// size that is not a power of two from 16 to 2048, an overlap outside 0..<100 % or one so close
// to 100 % that frames would not advance, grid order or phase bits outside 0..15, phases to
// code with no bits for them, MaxPhases outside 0..65535, a level range outside 1..255 dB or a
// negative component budget.
void CheckCoderSettings(const TCoderSettings& settings);

// Codes every channel of Source into the SF6 file FileName: frames of FrameSize samples that
// overlap by Round(FrameSize x stored overlap / 100), a short last frame not overlapped. The
// progress callback gets the record after each round of one frame per channel. Raises on bad
// settings (before any file is made), on a source the stream cannot hold and on write errors.
void EncodeToSF6File(TSampleSource& source, const TCoderSettings& settings, const std::string& file_name,
                     const TCodeProgressCallback& progress);

// How a decoding loop ended.
struct TDecodeEnd {
  bool Stopped = false;           // the state byte asked for the stop
  std::int64_t FrameEndBits = 0;  // bits of the stream up to the end of the last whole frame
  bool InsideBlock = false;       // the stream ran out while a block still owed frames
};

// Reads frames from Reader until the stream ends, a frame cannot be read whole or the state
// byte of Info is 3, and synthesises them into Receiver, one synthesiser per channel of Config.
// Info's samples-decoded count grows with every frame and the progress callback gets Info after
// each frame the loop goes on from. Settings must be those the reader filled from the header.
// Raises what the reader and the receiver raise (a frame that does not fit the header, a write
// error).
TDecodeEnd DecodeSF6Stream(const TCoderSettings& settings, const TChannelConfig& config, TSF6Codec& reader,
                           TSampleReceive& receiver, TPlayInfo& info, const TPlayProgressCallback& progress);

// Reads the header of the SF6 file FileName into Settings (overlap, grid order, phase bits,
// MaxPhases, level range) and Config (channels, rate), zeroes Info and sets its file size in
// bits. Raises ETransiverError when the file cannot be opened or is no regular file (see
// NotAFileReason), ESF6StreamError when it does not begin with "SF6", is not made of whole
// 32-bit words, or its header is cut short or describes no stream that can be decoded.
void ReadSF6Info(TCoderSettings& settings, TChannelConfig& config, const std::string& file_name, TPlayInfo& info);

// Raises ESF6StreamError unless a decoding that was not stopped ended where a complete SF6 file
// ends: between blocks, with nothing after the last frame but the zero bits of its last word.
// FileBits is the file's size in bits.
void CheckSF6StreamEnd(const std::string& file_name, std::int64_t file_bits, const TDecodeEnd& end);

// The conversions behind the exported file functions. Coding reads Settings; decoding fills
// Settings from the file's header. Each returns only when the output file is complete.
namespace vwsf6dllmain {

// A WAV file of 8- or 16-bit samples, mono or stereo.
void WavToSF6(const TCoderSettings& settings, const std::string& wav_name, const std::string& sf6_name,
              const TCodeProgressCallback& progress);
// A raw G.711 u-law file, 8000 Hz mono.
void ULawToSF6(const TCoderSettings& settings, const std::string& ulaw_name, const std::string& sf6_name,
               const TCodeProgressCallback& progress);
// A 16-bit WAV file with the stream's rate and channels (one or two). Writing 3 into the state
// byte from the progress callback ends the decoding early; the file then holds what was
// decoded so far. A stream that is cut short or damaged fails as a whole.
void SF6toWav(TCoderSettings& settings, const std::string& sf6_name, const std::string& wav_name,
              const TPlayProgressCallback& progress);

}  // namespace vwsf6dllmain
