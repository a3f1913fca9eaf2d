#pragma once
// TCodeProgress, TPlayInfo, TPlayState, TProgressCallback: the records handed to the progress
// callbacks of the exported file functions. Their layouts cross the C interface, so they are
// packed exactly as callers read them.
#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct TCodeProgress {
  std::int32_t Rate;
  std::int32_t Channels;
  std::int32_t BytesPerSample;  // of the source file
  std::int64_t Length;          // the source's samples over all channels (u-law: file bytes)
  std::int64_t Done;            // samples consumed so far over all channels
  std::int64_t Bits;            // bits written to the SF6 file so far
};

// State values of TPlayInfo.State; the caller writes 3, 4 or 0 to control a running playback.
enum TPlayState : std::uint8_t { PlayStatePlaying = 0, PlayStateBuffering = 1, PlayStateStop = 3, PlayStatePaused = 4 };

struct TPlayInfo {
  volatile std::uint8_t State;  // written by the caller's thread, read by the player's
  std::int32_t Rate;
  std::int32_t Channels;
  std::int64_t Reserved;
  std::int64_t SamplesDecoded;  // all channels
  std::int64_t SamplesPlayed;   // grows by one play buffer per buffer event
  std::int64_t FileBits;        // the SF6 file's size in bytes x 8
};
#pragma pack(pop)
static_assert(sizeof(TCodeProgress) == 36);
static_assert(offsetof(TCodeProgress, Length) == 12);
static_assert(offsetof(TCodeProgress, Bits) == 28);
static_assert(sizeof(TPlayInfo) == 41);
static_assert(offsetof(TPlayInfo, Rate) == 1);
static_assert(offsetof(TPlayInfo, SamplesDecoded) == 17);
static_assert(offsetof(TPlayInfo, FileBits) == 33);

// The state byte of TPlayInfo is written by the caller's thread through the record's address,
// without a lock: the exported interface offers nothing else. Every access to it on our side is
// an atomic byte access, so that no thread works on a stale copy kept in a register and the
// accesses are well defined between our own threads (and visible as such to the thread sanitizer).
inline std::uint8_t PlayState(const TPlayInfo& info) { return __atomic_load_n(&info.State, __ATOMIC_ACQUIRE); }
inline void SetPlayState(TPlayInfo& info, std::uint8_t state) {
  __atomic_store_n(&info.State, state, __ATOMIC_RELEASE);
}
// Sets `state` only while the byte still reads `expected`, so that a stop or pause the caller
// writes at the same moment is never overwritten.
inline bool ChangePlayState(TPlayInfo& info, std::uint8_t expected, std::uint8_t state) {
  return __atomic_compare_exchange_n(&info.State, &expected, state, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
}

// A progress callback: Code called with Data and the record's address when Code is set.
template <typename Record>
struct TProgressCallback {
  void (*Code)(void* data, Record* record) = nullptr;
  void* Data = nullptr;
  void operator()(Record* record) const {
    if (Code != nullptr) Code(Data, record);
  }
};
