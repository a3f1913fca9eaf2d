#pragma once
// CodStart, DecStart, CodeChannelBlock, Decode, CodecDone, CodeMixedBlock: the block codec's
// handles, up to 256 coders and decoders open at once, addressed by 1..256, in one table under
// one mutex. Every function here but CodeMixedBlock holds the mutex for the whole call,
// callbacks included. The mutex is recursive, so a callback may call these functions on its own
// thread; other threads wait until the outer call returns.
//
// Results: a handle 1..256, or kNoFreeSlot (-1) when all 256 are open, kBadHandle (-2) for a
// handle that names no open codec of the kind the call needs, Unsupported (-3) for a request the
// codec cannot carry out. No exception leaves these functions: an error inside a call gives -3.
#include <cstdint>

#include "sound/codec/block_codec.h"

namespace blockcodec {

inline constexpr std::int32_t kMaxHandles = 256;
inline constexpr std::int32_t kSettingsRecordSize = 40;

inline constexpr std::int32_t kNoFreeSlot = -1;
inline constexpr std::int32_t kBadHandle = -2;
inline constexpr std::int32_t kUnsupported = -3;

// Opens a coder and writes the stream header into its first block. The settings and the
// configuration are copied; -3 when SettingsSize is not 40, a record is missing, or they lie
// outside what an SF6 stream can hold.
std::int32_t CodStart(TCoderCallback callback, void* ctx, const TCoderSettings* settings, std::int32_t settings_size,
                      const TChannelConfig* config) noexcept;
// Opens a decoder. Settings and Config are filled from the stream header when it arrives, and
// must stay valid until CodecDone; -3 when SettingsSize is not 40 or a record is missing.
std::int32_t DecStart(TDecoderCallback callback, void* ctx, TCoderSettings* settings, std::int32_t settings_size,
                      TChannelConfig* config) noexcept;

// Delivers what the codec still holds through its callback and closes it: a coder writes out
// its queued frames and hands on its last words, a decoder hands on the last block of every
// channel. 0 when done; -2 for a bad handle; -3 when the last output could not be delivered
// (the handle is closed all the same).
//
// Called from one of the codec's own callbacks, it returns 0 at once and the codec is closed,
// as above, when the call that ran the callback returns; the handle answers -2 meanwhile, and
// the callback's context must stay valid until then.
std::int32_t CodecDone(std::int32_t handle) noexcept;

// Mixed (interleaved) blocks are not supported: always -3.
std::int32_t CodeMixedBlock() noexcept;

// Codes one frame of Channel and returns the samples consumed (see TCoder::CodeChannelBlock):
// 0 when Count < 1; -2 when Handle names no open coder; -3 for a channel outside the coder's
// configuration, missing samples, a call from one of the coder's own callbacks, or an error on
// the way (after which the coder takes no more samples).
std::int32_t CodeChannelBlock(std::int32_t handle, const std::int16_t* samples, std::int32_t count,
                              std::int32_t channel) noexcept;

// Feeds NBits bits of the stream and returns NBits: 0 when NBits < 1; -2 when Handle names no
// open decoder; -3 for missing data, a call from one of the decoder's own callbacks, or a stream
// that cannot be decoded (after which the decoder takes no more data; CodecDone still delivers
// what was decoded).
std::int32_t Decode(std::int32_t handle, const std::uint32_t* data, std::int32_t nbits) noexcept;

}  // namespace blockcodec
