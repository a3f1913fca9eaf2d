// The file exports of libsf6.so: WavToSF6, ULawToSF6 and SF6toWav. They report by their byte
// result only: 1 when the output file is complete, 0 on any failure, with no half-written file
// left under the output name. Nothing thrown inside gets past them.
#include <cstddef>
#include <cstring>
#include <string>

#include "sf6.h"
#include "sound/codecframe.h"
#include "sound/progress.h"
#include "sound/vwsf6dllmain.h"

// Callers lay the records out as sf6.h declares them; the engine reads them as its own records.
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

namespace {

// The caller's callback sees the engine's record through sf6.h's type. The address is the
// engine's own, so that a State written through it reaches the running decoder.
struct TCodeForward {
  SF6CodeProgressProc Code;
  void* Data;
  static void Call(void* forward, TCodeProgress* record) {
    const auto* self = static_cast<const TCodeForward*>(forward);
    self->Code(self->Data, reinterpret_cast<SF6CodeProgress*>(record));
  }
  TCodeProgressCallback Callback() {
    TCodeProgressCallback callback;
    if (Code != nullptr) {
      callback.Code = &TCodeForward::Call;
      callback.Data = this;
    }
    return callback;
  }
};

struct TPlayForward {
  SF6PlayProgressProc Code;
  void* Data;
  static void Call(void* forward, TPlayInfo* record) {
    const auto* self = static_cast<const TPlayForward*>(forward);
    self->Code(self->Data, reinterpret_cast<SF6PlayInfo*>(record));
  }
  TPlayProgressCallback Callback() {
    TPlayProgressCallback callback;
    if (Code != nullptr) {
      callback.Code = &TPlayForward::Call;
      callback.Data = this;
    }
    return callback;
  }
};

using TEncodeFunction = void (*)(const TCoderSettings&, const std::string&, const std::string&,
                                 const TCodeProgressCallback&);

std::uint8_t Encode(TEncodeFunction encode, const SF6CoderSettings* settings, const char* source, const char* sf6,
                    SF6CodeProgressProc code, void* data) {
  if (settings == nullptr || source == nullptr || sf6 == nullptr) return 0;
  try {
    TCoderSettings coding;
    std::memcpy(&coding, settings, sizeof coding);
    TCodeForward forward{code, data};
    encode(coding, source, sf6, forward.Callback());
    return 1;
  } catch (...) {
    return 0;
  }
}

}  // namespace

extern "C" {

uint8_t WavToSF6(SF6CoderSettings* settings, const char* wav_file, const char* sf6_file, SF6CodeProgressProc code,
                 void* data) {
  return Encode(&vwsf6dllmain::WavToSF6, settings, wav_file, sf6_file, code, data);
}

uint8_t ULawToSF6(SF6CoderSettings* settings, const char* ulaw_file, const char* sf6_file, SF6CodeProgressProc code,
                  void* data) {
  return Encode(&vwsf6dllmain::ULawToSF6, settings, ulaw_file, sf6_file, code, data);
}

uint8_t SF6toWav(SF6CoderSettings* settings, const char* sf6_file, const char* wav_file, SF6PlayProgressProc code,
                 void* data) {
  if (settings == nullptr || sf6_file == nullptr || wav_file == nullptr) return 0;
  TCoderSettings decoding;
  std::memcpy(&decoding, settings, sizeof decoding);
  std::uint8_t result = 0;
  try {
    TPlayForward forward{code, data};
    vwsf6dllmain::SF6toWav(decoding, sf6_file, wav_file, forward.Callback());
    result = 1;
  } catch (...) {
    result = 0;
  }
  // The caller's record gets the header's values, as far as they were read.
  std::memcpy(settings, &decoding, sizeof decoding);
  return result;
}

}  // extern "C"
