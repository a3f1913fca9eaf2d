#pragma once
// TSF6Player, PlaySF6File, ReadCurrentSoundFrame: playing an SF6 file through the sound device.
// The file is decoded on the caller's thread into the engine's player, which plays it on a
// thread of its own; the caller controls a running playback through the state byte of the
// TPlayInfo record its progress callback receives (3 stops, 4 pauses, 0 resumes). The player
// that plays is the process's current one, whose sounding samples other threads may read
// meanwhile with ReadCurrentSoundFrame.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sound/codec/bit_transport.h"
#include "sound/codec/codec_frame.h"
#include "sound/codec/sf6_codec.h"
#include "sound/files/file_coding.h"
#include "sound/files/progress.h"
#include "sound/playback/sample_player.h"

class TSF6Player {
 public:
  // Reads the header of FileName into Settings and Config, opens the file for decoding and
  // starts the playing thread, which waits for samples (state 1). The new player becomes the
  // current one. Raises what ReadSF6Info raises; nothing plays then. An empty `open_device`
  // plays on the sound card (see AudioOutOpener).
  TSF6Player(TCoderSettings& settings, TChannelConfig& config, const std::string& file_name,
             const TPlayProgressCallback& progress, TOpenAudioOut open_device = {});
  // Finishes playing (see Finish), stops being the current player, then frees the sample
  // player, so that no reader of the current player meets it half freed.
  ~TSF6Player();
  TSF6Player(const TSF6Player&) = delete;
  TSF6Player& operator=(const TSF6Player&) = delete;

  // Decodes the stream into the sample player until it ends, cannot be read on, or a stop is
  // written into the state byte. Raises what DecodeSF6Stream raises.
  TDecodeEnd Decode();
  // Frees the reader and the file, then waits until what was decoded has been played (or a stop
  // is written, or the sound device gave up), calling the progress callback every 20 ms.
  // Later calls do nothing.
  void Finish();

  TPlayInfo& Info() { return info_; }
  const std::string& FileName() const { return file_name_; }
  // A copy of the samples now sounding (see TSamplePlayer::CopyPosition); their count.
  std::int32_t CopyPosition(std::vector<std::int16_t>& samples);

 private:
  std::string file_name_;
  TCoderSettings settings_;
  TChannelConfig config_;
  std::unique_ptr<TFileTransiver> transport_;
  std::unique_ptr<TSF6Codec> reader_;
  std::unique_ptr<TSamplePlayer> player_;
  TPlayInfo info_{};
  TPlayProgressCallback progress_;
};

// Plays the SF6 file FileName and returns when playback has ended: when what was decoded has
// sounded, or at once after a stop. Settings is filled from the file's header. Raises when the
// file cannot be opened or is no SF6 file (nothing plays), and, after playing what could be
// decoded, when the stream turned out cut short or damaged. A sound device that fails is
// reported on standard error and ends the playback, not the call.
void PlaySF6File(TCoderSettings& settings, const std::string& file_name, const TPlayProgressCallback& progress);

// The samples now sounding in the current player: a pointer to the first of them and, in
// Count, the Int16 values from there to the end of the play buffer (all channels, interleaved,
// channel 0 first). nullptr and Count 0 when no file plays, while it buffers or is paused, and
// after a stop. The samples are a copy, which stays valid until this thread's next call, however
// the playback goes on or ends meanwhile.
std::int16_t* ReadCurrentSoundFrame(std::int32_t& count);
