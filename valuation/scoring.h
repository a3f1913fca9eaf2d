#pragma once
// Session, SegmentResult, Prepare, WarpCost and UsualWarp, MarkSegment, CommonMark: the library's
// work behind its six exports. PrepareData keeps what it learns of the model and the learner's
// recording (their speech, their features, the alignment); each segment is then marked from its
// own stretch of the alignment; the last valuation's segments stay for the library's window and
// its log.
#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "dtw.h"
#include "formants.h"
#include "frame_features.h"
#include "sample_copy.h"
#include "settings.h"
#include "spectra.h"
#include "speech.h"
#include "valuation/valuation.h"

namespace valuation {

// A failure inside the library (a sound it cannot take, memory it cannot get).
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The last valuation of one segment, as the library's window shows it.
struct SegmentResult {
  std::string name;
  double model_start_ms = 0.0, model_end_ms = 0.0;
  double user_start_ms = 0.0, user_end_ms = 0.0;  // the learner's stretch compared; both 0 when none
  std::int32_t mark = -1;
  double distance = 0.0;   // of the spectra, relative to the model's spread
  double formants = -1.0;  // of a vowel's first two formants (log of frequency), -1 when not a vowel
  FormantSet model_formants{}, user_formants{};  // a vowel's F1 to F3 in Hz, the learner's as read
  std::string note;                              // why there is no mark, or how the stretch was found
};

// The bands a vowel's formants are modelled in, around a man's: a woman's or a child's formants
// lie higher and need a wider one. A model's vowel is read in the band in which its formants hold
// steadiest, a learner's in the band of its vocal tract.
constexpr std::array<double, 7> kFormantBandsHz = {4000.0, kFormantTopHz, 5000.0, 5500.0, 6000.0, 6500.0, 7000.0};
// A model's vowel is read among the bands up to a woman's.
constexpr std::size_t kModelBands = 4;

// A sound's resonances per frame and band, found when a segment first asks for them.
struct FormantFrames {
  struct Band {
    std::shared_ptr<FormantFinder> finder;
    std::vector<Resonances> frames;
    std::vector<std::uint8_t> known;
  };
  std::array<Band, kFormantBandsHz.size()> bands;
  std::size_t count = 0;     // frames of the sound; a band holds them once it is first read
  double content_hz = -1.0;  // the top of the band its speech fills, measured once; -1 until then
  void Reset(std::size_t frames) {
    count = frames;
    content_hz = -1.0;
    for (Band& band : bands) band = Band{};
  }
  // Band `index`, ready to hold every frame.
  Band& Ready(std::size_t index) {
    Band& band = bands[index];
    if (band.frames.size() != count) {
      band.frames.assign(count, Resonances{});
      band.known.assign(count, 0);
    }
    return band;
  }
};

struct Session {
  bool prepared = false;  // PrepareData found speech in both sounds and aligned them
  bool measured = false;  // PrepareData analysed both sounds: their levels and speech are this recording's
  std::string message;    // what the last call had to report (no speech, an error); empty when nothing
  int model_rate = 0, user_rate = 0;
  SampleCopy model_samples, user_samples;
  Analysis model_analysis, user_analysis;
  Speech model_speech, user_speech;
  Features model_features, user_features;
  double warp = 1.0;          // the frequency warp under which the learner's speech fits the model's best
  double tract = 1.0;         // the learner's vocal tract against the model's, as its formants are read
  std::int64_t restored = 0;  // clipped samples of the recording restored before it was read
  double spread = 1.0;        // mean distance of the model's speech frames from their mean
  Alignment alignment;
  FormantFrames model_formants, user_formants;
  double shift_ms = 0.0;
  std::vector<SegmentResult> segments;  // of the last valuation, in the order valuated
};
Session& CurrentSession();

// Aligns the learner's recording to the model: true with the learner's time in ms of the
// model's first sample; false when either sound holds no speech (the session's message says
// which). Throws Error when a sound cannot be taken; the session then holds no levels or speech
// of either sound.
bool Prepare(const TWaveData& model, const TWaveData& user, const Settings& settings, Session& session,
             double& shift_ms);

// A frequency warp tried for the learner's voice, and the mean cost per model frame at which the
// model's speech was found under it.
struct WarpCost {
  double warp = 1.0, cost = 0.0;
};
// The warp read from those tried: their mean, in the logarithm, each weighted by how near its cost
// comes to the least. 1 when none was tried.
double UsualWarp(const std::vector<WarpCost>& tried);

// Fills mark, entries used, pairs and arrays A to D of the segment from the two part sounds,
// and records the result in the session. Throws Error when a sound cannot be taken.
void MarkSegment(const TWaveData& model_part, const TWaveData& user_part, const Settings& settings, Session& session,
                 TPhonSegment& segment);

// Mean of the marks 0 to 10 (a larger mark counts as 10), halves to even; -1 when none.
std::int32_t CommonMark(const TPhonSegment* segments, std::int32_t count);

}  // namespace valuation
