// TCodecTable, CodStart, DecStart, CodeChannelBlock, Decode, CodecDone, CodeMixedBlock: the
// table of open block codecs under its mutex and the calls on it.
#include "sound/codec/block_codec_table.h"

#include <array>
#include <cstring>
#include <memory>
#include <mutex>

namespace blockcodec {
namespace {

struct TSlot {
  std::unique_ptr<TCodec> Codec;
  std::int32_t Calls = 0;  // calls on this codec in progress (all on the thread that holds the mutex)
  bool Closing = false;    // CodecDone was called; the handle answers -2 from then on
};

class TCodecTable {
 public:
  // The slot of an open codec that is not being closed, else nullptr.
  TSlot* Find(std::int32_t handle) {
    if (handle < 1 || handle > kMaxHandles) return nullptr;
    TSlot& slot = slots_[static_cast<std::size_t>(handle - 1)];
    return slot.Codec && !slot.Closing ? &slot : nullptr;
  }

  // The first empty slot from 1 upward, or 0.
  std::int32_t FreeHandle() const {
    for (std::int32_t handle = 1; handle <= kMaxHandles; ++handle) {
      if (!slots_[static_cast<std::size_t>(handle - 1)].Codec) return handle;
    }
    return 0;
  }

  void Put(std::int32_t handle, std::unique_ptr<TCodec> codec) {
    slots_[static_cast<std::size_t>(handle - 1)].Codec = std::move(codec);
  }

  // Finishes the codec of a closing slot and empties the slot.
  static std::int32_t Close(TSlot& slot) noexcept {
    std::int32_t result = 0;
    const bool failed_before = slot.Codec->CallbackFailed();
    // Calls from the last deliveries find the handle closing.
    ++slot.Calls;
    try {
      slot.Codec->Finish();
    } catch (...) {
      result = kUnsupported;
    }
    --slot.Calls;
    if (!failed_before && slot.Codec->CallbackFailed()) result = kUnsupported;
    std::unique_ptr<TCodec> codec = std::move(slot.Codec);
    slot.Closing = false;
    codec.reset();
    return result;
  }

  std::recursive_mutex Mutex;

 private:
  std::array<TSlot, kMaxHandles> slots_;
};

// Keeps its object for the whole life of the process. Codecs left open at the end are not
// closed: their callbacks could reach objects that the caller has already destroyed.
template <typename T>
class TNeverDestroyed {
 public:
  TNeverDestroyed() : value() {}
  ~TNeverDestroyed() {}
  TNeverDestroyed(const TNeverDestroyed&) = delete;
  TNeverDestroyed& operator=(const TNeverDestroyed&) = delete;
  T& Get() { return value; }

 private:
  union {
    T value;
  };
};

TCodecTable& Table() {
  static TNeverDestroyed<TCodecTable> table;
  return table.Get();
}

// Counts a call on a codec for its length. When CodecDone came from one of the codec's own
// callbacks, the outermost call closes the codec on its way out, so that no stage of the codec
// is freed while one of its methods is still running.
class TCallGuard {
 public:
  explicit TCallGuard(TSlot& slot) : slot_(slot) { ++slot_.Calls; }
  ~TCallGuard() {
    if (--slot_.Calls == 0 && slot_.Closing) TCodecTable::Close(slot_);
  }
  TCallGuard(const TCallGuard&) = delete;
  TCallGuard& operator=(const TCallGuard&) = delete;

 private:
  TSlot& slot_;
};

}  // namespace

std::int32_t CodStart(TCoderCallback callback, void* ctx, const TCoderSettings* settings, std::int32_t settings_size,
                      const TChannelConfig* config) noexcept {
  try {
    if (settings_size != kSettingsRecordSize || settings == nullptr || config == nullptr) return kUnsupported;
    const TCoderSettings own_settings = ReadRecord(settings);
    const TChannelConfig own_config = ReadRecord(config);
    if (!CheckCodingRequest(own_settings, own_config).empty()) return kUnsupported;
    TCodecTable& table = Table();
    const std::lock_guard lock(table.Mutex);
    const std::int32_t handle = table.FreeHandle();
    if (handle == 0) return kNoFreeSlot;
    table.Put(handle, std::make_unique<TCoder>(own_settings, callback, ctx, own_config));
    return handle;
  } catch (...) {
    return kUnsupported;
  }
}

std::int32_t DecStart(TDecoderCallback callback, void* ctx, TCoderSettings* settings, std::int32_t settings_size,
                      TChannelConfig* config) noexcept {
  try {
    if (settings_size != kSettingsRecordSize || settings == nullptr || config == nullptr) return kUnsupported;
    TCodecTable& table = Table();
    const std::lock_guard lock(table.Mutex);
    const std::int32_t handle = table.FreeHandle();
    if (handle == 0) return kNoFreeSlot;
    table.Put(handle, std::make_unique<TDecoder>(settings, callback, ctx, config));
    return handle;
  } catch (...) {
    return kUnsupported;
  }
}

std::int32_t CodecDone(std::int32_t handle) noexcept {
  try {
    TCodecTable& table = Table();
    const std::lock_guard lock(table.Mutex);
    TSlot* slot = table.Find(handle);
    if (slot == nullptr) return kBadHandle;
    slot->Closing = true;
    if (slot->Calls > 0) return 0;  // closed by the call in progress when it returns
    return TCodecTable::Close(*slot);
  } catch (...) {
    return kUnsupported;
  }
}

std::int32_t CodeMixedBlock() noexcept { return kUnsupported; }

std::int32_t CodeChannelBlock(std::int32_t handle, const std::int16_t* samples, std::int32_t count,
                              std::int32_t channel) noexcept {
  try {
    TCodecTable& table = Table();
    const std::lock_guard lock(table.Mutex);
    TSlot* slot = table.Find(handle);
    auto* coder = slot != nullptr ? dynamic_cast<TCoder*>(slot->Codec.get()) : nullptr;
    if (coder == nullptr) return kBadHandle;
    if (count < 1) return 0;
    // A coder's own callback runs in the middle of writing its stream.
    if (slot->Calls > 0) return kUnsupported;
    const TCallGuard guard(*slot);
    const std::int32_t consumed = coder->CodeChannelBlock(samples, count, channel);
    return coder->Failed() ? kUnsupported : consumed;
  } catch (...) {
    return kUnsupported;
  }
}

std::int32_t Decode(std::int32_t handle, const std::uint32_t* data, std::int32_t nbits) noexcept {
  try {
    TCodecTable& table = Table();
    const std::lock_guard lock(table.Mutex);
    TSlot* slot = table.Find(handle);
    auto* decoder = slot != nullptr ? dynamic_cast<TDecoder*>(slot->Codec.get()) : nullptr;
    if (decoder == nullptr) return kBadHandle;
    if (nbits < 1) return 0;
    // A decoder's own callback runs in the middle of reading its stream.
    if (slot->Calls > 0) return kUnsupported;
    const TCallGuard guard(*slot);
    decoder->Decode(data, nbits);
    return decoder->Failed() ? kUnsupported : nbits;
  } catch (...) {
    return kUnsupported;
  }
}

}  // namespace blockcodec
