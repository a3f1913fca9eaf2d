// The file exports of libsf6.so: WavToSF6, ULawToSF6 and SF6toWav. They report by their byte
// result only: 1 when the output file is complete, 0 on any failure, with no half-written file
// left under the output name. Nothing thrown inside gets past them.
#include <cstddef>
#include <cstring>
#include <string>

#include "sf6.h"
#include "sf6records.h"
#include "sound/codec/codec_frame.h"
#include "sound/files/file_coding.h"
#include "sound/files/progress.h"

namespace {

using TEncodeFunction = void (*)(const TCoderSettings&, const std::string&, const std::string&,
                                 const TCodeProgressCallback&);

std::uint8_t Encode(TEncodeFunction encode, const SF6CoderSettings* settings, const char* source, const char* sf6,
                    SF6CodeProgressProc code, void* data) {
  if (settings == nullptr || source == nullptr || sf6 == nullptr) return 0;
  try {
    TCoderSettings coding;
    std::memcpy(&coding, settings, sizeof coding);
    TProgressForward<TCodeProgress, SF6CodeProgress> forward{code, data};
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
    TProgressForward<TPlayInfo, SF6PlayInfo> forward{code, data};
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
