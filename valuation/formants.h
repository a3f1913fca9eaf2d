#pragma once
// FormantFinder, Resonance, Resonances, FormantSet: formants, the resonances of the vocal tract
// in a frame (F1, F2, F3), from a linear-prediction model of the frame's spectrum below 5.5 kHz.
// What makes a vowel that vowel is where its first two formants lie against the speaker's vocal
// tract, not the shape of the whole spectrum, which differs more between two speakers than
// between two vowels.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace valuation {

// The band modelled for a man's voice: every formant that tells vowels apart lies below it.
constexpr double kFormantTopHz = 4500.0;

// Frequencies in Hz; 0 where a formant was not found.
using FormantSet = std::array<double, 3>;

// A resonance of a frame's linear-prediction model: its frequency and bandwidth in Hz.
struct Resonance {
  double hz = 0.0;
  double width = 0.0;
};
// A frame's resonances in the band where formants lie, lowest first.
using Resonances = std::vector<Resonance>;

class FormantFinder {
 public:
  // Frames of `window` samples at `rate` Hz, emphasised as the spectra are; the model covers the
  // band below `top_hz`, or below `content_hz` when the sound holds nothing above that (a
  // telephone's or a headset's narrow band; 0 when it reaches the rate's top).
  FormantFinder(int rate, int window, double pre_emphasis, double top_hz = kFormantTopHz, double content_hz = 0.0);
  ~FormantFinder();
  FormantFinder(const FormantFinder&) = delete;
  FormantFinder& operator=(const FormantFinder&) = delete;

  // The resonances of the frame whose samples are `frame` (window + 1 samples: the one before
  // the frame first, for the emphasis).
  Resonances Find(const double* frame);

  // Takes a frame of the sound's noise floor (as Find's: window + 1 samples). Its mean spectrum,
  // twice over, is then taken off each frame's before the model is fitted: a floor of hiss or
  // rumble otherwise fills the valleys between the formants, and the model puts its poles in it.
  void AddNoise(const double* frame);
  // Takes the noise floor another finder of the same sound learnt (the same frames, rate and
  // window): the floor's spectrum does not depend on the band modelled.
  void TakeNoiseOf(const FormantFinder& other);

 private:
  struct Fft;
  int rate_;
  double pre_emphasis_, top_hz_, content_hz_;
  std::vector<double> hann_;
  std::vector<double> noise_;  // per bin: the summed power of the noise frames taken
  int noise_frames_ = 0;
  std::vector<double> cosines_;  // per lag and bin: the bin's weight in that lag of the autocorrelation
  std::unique_ptr<Fft> fft_;
};

// Where a frame was recorded: a course's model is a clean recording of one voice; a learner's
// recording is coloured by a room, a microphone and the learner's own voice.
enum class Recording { Clean, Learner };

// The formants among a frame's resonances, for a vocal tract `scale` times as long as a man's
// (the vowels it expects scale with it); when `near` is given, the formants closest to those.
// All 0 when no resonances fit.
FormantSet Label(const Resonances& frame, double scale, const FormantSet* near = nullptr,
                 Recording recording = Recording::Learner);

// The formants of a stretch of one vowel: each frame labelled on its own, then labelled again
// near the stretch's median, so that a frame whose lowest resonance is a harmonic or a nasal one
// is read as its neighbours are. Per formant the median of the frames that have it; 0 when
// fewer than half of them do. `spread`, when given, is how far the frames stray from those medians
// (the mean distance of F1 and F2 in the logarithm of frequency, a frame without them counting
// as far): a band modelled too wide or too narrow for the voice shows as frames that stray.
FormantSet Track(const std::vector<Resonances>& frames, double scale, double* spread = nullptr,
                 Recording recording = Recording::Learner);

// Per formant, the median of the frames that have it; 0 when fewer than half of them do.
FormantSet Median(const std::vector<FormantSet>& frames);

}  // namespace valuation
