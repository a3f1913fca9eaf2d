// CodStart, DecStart, CodeChannelBlock, Decode, CodecDone, CodeMixedBlock: the six block codec
// exports of sf6.h over the engine's handle table. The C records are laid out exactly like the
// engine's own, which the engine reads and writes byte by byte.
#include <cstddef>

#include "sf6.h"
#include "sf6records.h"
#include "sound/codec/block_codec_table.h"

static_assert(sizeof(SF6CoderSettings) == blockcodec::kSettingsRecordSize);

static_assert(SF6_NO_FREE_SLOT == blockcodec::kNoFreeSlot);
static_assert(SF6_BAD_HANDLE == blockcodec::kBadHandle);
static_assert(SF6_UNSUPPORTED == blockcodec::kUnsupported);

extern "C" {

int32_t CodStart(SF6CoderOutputProc callback, void* ctx, SF6CoderSettings* settings, int32_t settings_size,
                 SF6ChannelConfig* config) {
  return blockcodec::CodStart(callback, ctx, reinterpret_cast<const TCoderSettings*>(settings), settings_size,
                              reinterpret_cast<const TChannelConfig*>(config));
}

int32_t DecStart(SF6DecoderOutputProc callback, void* ctx, SF6CoderSettings* settings, int32_t settings_size,
                 SF6ChannelConfig* config) {
  return blockcodec::DecStart(callback, ctx, reinterpret_cast<TCoderSettings*>(settings), settings_size,
                              reinterpret_cast<TChannelConfig*>(config));
}

int32_t CodecDone(int32_t handle) { return blockcodec::CodecDone(handle); }

int32_t CodeMixedBlock(void) { return blockcodec::CodeMixedBlock(); }

int32_t CodeChannelBlock(int32_t handle, const int16_t* samples, int32_t count, int32_t channel) {
  return blockcodec::CodeChannelBlock(handle, samples, count, channel);
}

int32_t Decode(int32_t handle, const uint32_t* data, int32_t nbits) { return blockcodec::Decode(handle, data, nbits); }

}  // extern "C"
