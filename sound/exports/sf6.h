/* SF6CoderSettings, SF6ChannelConfig, SF6CodeProgress, SF6PlayInfo and the callback types: the SF6
 * sound engine's C interface (libsf6.so).
 *
 * Block codec: CodStart/DecStart open a coder or decoder and return a handle 1..256
 * (-1 when all 256 are in use, -3 when SettingsSize is not 40); CodeChannelBlock feeds
 * samples of one channel to a coder, Decode feeds stream words to a decoder; CodecDone
 * flushes and closes (-2 for a bad or closed handle). Callbacks run on the calling
 * thread. The caller's settings and configuration records must stay valid until CodecDone.
 *
 * Callbacks of the block codec run while the library holds its lock over the open codecs.
 * A callback may call the library again on its own thread, but must not wait for another
 * thread that calls the library (directly or through a lock of the caller's): that thread
 * waits for the lock, the callback waits for that thread, and neither returns.
 *
 * Files: WavToSF6, ULawToSF6 and SF6toWav convert files and return 1 on success, 0 on
 * any failure. PlaySF6File plays a file and returns when playback has ended (a failure is
 * reported in one line on standard error); while it plays, another thread may control it
 * through the state byte of the SF6PlayInfo record its callback receives, and read the
 * samples now sounding with ReadCurrentSoundFrame: a copy of them from the frame sounding to
 * the end of the play buffer, all channels interleaved, count values in all; it stays valid
 * until the same thread calls again, and is NULL with count 0 while nothing sounds.
 */
#ifndef SF6_H
#define SF6_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#pragma pack(push, 1)
/* 40 bytes; decoding and playing overwrite it with the values of the file's header. */
typedef struct SF6CoderSettings {
  int32_t FrameSize;     /* analysis frame length, a power of two, 16..2048 */
  double Overlap;        /* overlap of consecutive frames in percent, 0 <= Overlap < 100 */
  int32_t GridOrder;     /* 0..15 */
  int32_t PhaseBits;     /* 0..15, at least 1 when MaxPhases > 0 */
  int32_t MaxPhases;     /* 0..65535 */
  int32_t LevelRange;    /* dB, 1..255 */
  int32_t RelThreshold;  /* dB */
  int32_t MaxComponents; /* >= 0 */
  int32_t HighLimit;     /* Hz */
} SF6CoderSettings;

typedef struct SF6ChannelConfig {
  int32_t Channels;
  int32_t Rate;
  int32_t Reserved;
} SF6ChannelConfig;

/* Handed to the coding progress callback. */
typedef struct SF6CodeProgress {
  int32_t Rate;
  int32_t Channels;
  int32_t BytesPerSample;
  int64_t Length; /* samples of the source over all channels (u-law: bytes) */
  int64_t Done;   /* samples consumed so far over all channels */
  int64_t Bits;   /* bits written so far */
} SF6CodeProgress;

/* Handed to the decoding and playing progress callbacks. Write State to control a running
 * decode or playback: 3 stops, 4 pauses, 0 resumes. */
typedef struct SF6PlayInfo {
  volatile uint8_t State; /* 1 buffering, 0 playing, 4 paused, 3 stop requested */
  int32_t Rate;
  int32_t Channels;
  int64_t Reserved;
  int64_t SamplesDecoded;
  int64_t SamplesPlayed;
  int64_t FileBits;
} SF6PlayInfo;
#pragma pack(pop)

typedef void (*SF6CodeProgressProc)(void* data, SF6CodeProgress* progress);
typedef void (*SF6PlayProgressProc)(void* data, SF6PlayInfo* info);
/* Called with each run of coded 32-bit words; NBits counts the valid bits. */
typedef void (*SF6CoderOutputProc)(void* ctx, const uint32_t* words, int32_t nbits);
/* Called with each synthesised block of one channel. */
typedef void (*SF6DecoderOutputProc)(void* ctx, const int16_t* samples, int32_t count, int32_t channel);

#define SF6_NO_FREE_SLOT (-1)
#define SF6_BAD_HANDLE (-2)
#define SF6_UNSUPPORTED (-3)

int32_t CodStart(SF6CoderOutputProc callback, void* ctx, SF6CoderSettings* settings, int32_t settings_size,
                 SF6ChannelConfig* config);
int32_t DecStart(SF6DecoderOutputProc callback, void* ctx, SF6CoderSettings* settings, int32_t settings_size,
                 SF6ChannelConfig* config);
int32_t CodecDone(int32_t handle);
int32_t CodeMixedBlock(void);
int32_t CodeChannelBlock(int32_t handle, const int16_t* samples, int32_t count, int32_t channel);
int32_t Decode(int32_t handle, const uint32_t* data, int32_t nbits);

uint8_t WavToSF6(SF6CoderSettings* settings, const char* wav_file, const char* sf6_file, SF6CodeProgressProc code,
                 void* data);
uint8_t ULawToSF6(SF6CoderSettings* settings, const char* ulaw_file, const char* sf6_file, SF6CodeProgressProc code,
                  void* data);
uint8_t SF6toWav(SF6CoderSettings* settings, const char* sf6_file, const char* wav_file, SF6PlayProgressProc code,
                 void* data);
void PlaySF6File(SF6CoderSettings* settings, const char* sf6_file, SF6PlayProgressProc code, void* data);
int16_t* ReadCurrentSoundFrame(int32_t* count);

#ifdef __cplusplus
}
#endif

#endif /* SF6_H */
