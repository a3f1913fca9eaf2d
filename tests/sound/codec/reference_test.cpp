// Stored reference: a short speech recording, the SF6 file the engine makes of it with the
// reference settings, and the hash of the PCM that every decoding path gives for that file.
// Any change to coded or decoded output shows here, however small; a change that is meant
// must replace the stored files and hash together (see tests/data/reference/README).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio/audioout_null.h"
#include "sound/codec/block_codec_table.h"
#include "sound/files/file_coding.h"
#include "sound/playback/sf6_player.h"
#include "sound/sf6_test_files.h"
#include "sound/test_event.h"
#include "wait_until.h"

namespace {

using namespace sf6test;

std::string ReferenceFile(const std::string& name) { return std::string(RUSQOR_TEST_DATA) + "/reference/" + name; }

// FNV-1a over the samples as little-endian 16-bit values, written as 16 hex digits.
std::string PcmHash(const std::int16_t* samples, std::size_t count) {
  std::uint64_t hash = 14695981039346656037ull;
  for (std::size_t i = 0; i < count; ++i) {
    const auto value = static_cast<std::uint16_t>(samples[i]);
    for (const std::uint8_t byte : {static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>(value >> 8)}) {
      hash = (hash ^ byte) * 1099511628211ull;
    }
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

std::string StoredHash() {
  std::ifstream in(ReferenceFile("speech.sf6.pcm-fnv1a64"));
  std::string hash;
  in >> hash;
  return hash;
}

void CollectSamples(void* ctx, const std::int16_t* samples, std::int32_t count, std::int32_t channel) {
  auto& out = *static_cast<std::map<std::int32_t, std::vector<std::int16_t>>*>(ctx);
  out[channel].insert(out[channel].end(), samples, samples + count);
}

class ReferenceTest : public ::testing::Test {
 protected:
  wavtest::ScratchFolder folder_;
};

TEST_F(ReferenceTest, CodingTheSpeechGivesTheStoredFile) {
  const std::string sf6 = folder_.File("speech.sf6");
  vwsf6dllmain::WavToSF6(ReferenceSettings(), ReferenceFile("speech.wav"), sf6, {});
  EXPECT_EQ(wavtest::ReadBytes(sf6), wavtest::ReadBytes(ReferenceFile("speech.sf6")));
}

TEST_F(ReferenceTest, EveryDecodingPathGivesTheStoredHash) {
  const std::string expected = StoredHash();
  ASSERT_EQ(expected.size(), 16u);

  // The file decoder.
  const std::string wav = folder_.File("speech.wav");
  TCoderSettings settings{};
  vwsf6dllmain::SF6toWav(settings, ReferenceFile("speech.sf6"), wav, {});
  const std::vector<std::int16_t> decoded = ReadWav(wav).Samples;
  ASSERT_FALSE(decoded.empty());
  EXPECT_EQ(PcmHash(decoded.data(), decoded.size()), expected) << "file decoder";

  // The block decoder, fed the file's words.
  const wavtest::Bytes bytes = wavtest::ReadBytes(ReferenceFile("speech.sf6"));
  std::vector<std::uint32_t> words(bytes.size() / 4);
  std::memcpy(words.data(), bytes.data(), words.size() * 4);
  std::map<std::int32_t, std::vector<std::int16_t>> channels;
  TCoderSettings header{};
  TChannelConfig config{};
  const std::int32_t handle = blockcodec::DecStart(&CollectSamples, &channels, &header, sizeof header, &config);
  ASSERT_GE(handle, 1);
  ASSERT_EQ(blockcodec::Decode(handle, words.data(), static_cast<std::int32_t>(words.size() * 32)),
            static_cast<std::int32_t>(words.size() * 32));
  ASSERT_EQ(blockcodec::CodecDone(handle), 0);
  ASSERT_EQ(channels.size(), 1u);
  EXPECT_EQ(PcmHash(channels[0].data(), channels[0].size()), expected) << "block decoder";

  // The player, on a null device that keeps what it is given; the last buffer is padded.
  std::vector<std::int16_t> played;
  std::mutex mutex;
  platform::ManualAudioClock clock;
  SetAudioOutOpener([&](const platform::AudioFormat& format) {
    return std::make_unique<platform::NullAudioOut>(
        format, platform::NullAudioOptions{&clock, [&](const std::int16_t* samples, std::int32_t frames) {
                                             std::lock_guard lock(mutex);
                                             played.insert(played.end(), samples, samples + frames);
                                           }});
  });
  auto playing = std::async(std::launch::async, [] {
    TCoderSettings playSettings{};
    PlaySF6File(playSettings, ReferenceFile("speech.sf6"), {});
  });
  while (playing.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) clock.Advance(100);
  playing.get();
  SetAudioOutOpener({});
  ASSERT_GE(played.size(), decoded.size());
  EXPECT_EQ(PcmHash(played.data(), decoded.size()), expected) << "player";
}

}  // namespace
