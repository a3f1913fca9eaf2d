#pragma once
// TProgressForward, and the checks that the C records match the engine's: callers lay the
// records out as sf6.h declares them; the engine reads them as its own records. Every export
// file includes this, so a change on either side stops the build.
#include <cstddef>

#include "sf6.h"
#include "sound/codec/codec_frame.h"
#include "sound/files/progress.h"

static_assert(sizeof(SF6CoderSettings) == sizeof(TCoderSettings));
static_assert(offsetof(SF6CoderSettings, FrameSize) == offsetof(TCoderSettings, FrameSize));
static_assert(offsetof(SF6CoderSettings, Overlap) == offsetof(TCoderSettings, Overlap));
static_assert(offsetof(SF6CoderSettings, GridOrder) == offsetof(TCoderSettings, GridOrder));
static_assert(offsetof(SF6CoderSettings, PhaseBits) == offsetof(TCoderSettings, PhaseBits));
static_assert(offsetof(SF6CoderSettings, MaxPhases) == offsetof(TCoderSettings, MaxPhases));
static_assert(offsetof(SF6CoderSettings, LevelRange) == offsetof(TCoderSettings, LevelRange));
static_assert(offsetof(SF6CoderSettings, RelThreshold) == offsetof(TCoderSettings, RelThreshold));
static_assert(offsetof(SF6CoderSettings, MaxComponents) == offsetof(TCoderSettings, MaxComponents));
static_assert(offsetof(SF6CoderSettings, HighLimit) == offsetof(TCoderSettings, HighLimit));

static_assert(sizeof(SF6ChannelConfig) == sizeof(TChannelConfig));
static_assert(offsetof(SF6ChannelConfig, Channels) == offsetof(TChannelConfig, Channels));
static_assert(offsetof(SF6ChannelConfig, Rate) == offsetof(TChannelConfig, Rate));
static_assert(offsetof(SF6ChannelConfig, Reserved) == offsetof(TChannelConfig, Reserved));

static_assert(sizeof(SF6CodeProgress) == sizeof(TCodeProgress));
static_assert(offsetof(SF6CodeProgress, Rate) == offsetof(TCodeProgress, Rate));
static_assert(offsetof(SF6CodeProgress, Channels) == offsetof(TCodeProgress, Channels));
static_assert(offsetof(SF6CodeProgress, BytesPerSample) == offsetof(TCodeProgress, BytesPerSample));
static_assert(offsetof(SF6CodeProgress, Length) == offsetof(TCodeProgress, Length));
static_assert(offsetof(SF6CodeProgress, Done) == offsetof(TCodeProgress, Done));
static_assert(offsetof(SF6CodeProgress, Bits) == offsetof(TCodeProgress, Bits));

static_assert(sizeof(SF6PlayInfo) == sizeof(TPlayInfo));
static_assert(offsetof(SF6PlayInfo, State) == offsetof(TPlayInfo, State));
static_assert(offsetof(SF6PlayInfo, Rate) == offsetof(TPlayInfo, Rate));
static_assert(offsetof(SF6PlayInfo, Channels) == offsetof(TPlayInfo, Channels));
static_assert(offsetof(SF6PlayInfo, Reserved) == offsetof(TPlayInfo, Reserved));
static_assert(offsetof(SF6PlayInfo, SamplesDecoded) == offsetof(TPlayInfo, SamplesDecoded));
static_assert(offsetof(SF6PlayInfo, SamplesPlayed) == offsetof(TPlayInfo, SamplesPlayed));
static_assert(offsetof(SF6PlayInfo, FileBits) == offsetof(TPlayInfo, FileBits));

// Hands the engine's progress record to the caller's callback under sf6.h's type. The address
// is the engine's own record, so that a State written through it reaches the running decoder
// or player.
template <typename EngineRecord, typename CallerRecord>
struct TProgressForward {
  void (*Code)(void* data, CallerRecord* record);
  void* Data;

  static void Call(void* forward, EngineRecord* record) {
    const auto* self = static_cast<const TProgressForward*>(forward);
    self->Code(self->Data, reinterpret_cast<CallerRecord*>(record));
  }
  TProgressCallback<EngineRecord> Callback() {
    TProgressCallback<EngineRecord> callback;
    if (Code != nullptr) {
      callback.Code = &TProgressForward::Call;
      callback.Data = this;
    }
    return callback;
  }
};
