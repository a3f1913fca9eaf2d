#pragma once
// SpokenPhoneme, SpokenWord, Speaker: words spoken with espeak-ng in memory, with the start of each
// phoneme: the labelled sounds of the demo course and of the valuation benchmarks.
#include <espeak-ng/speak_lib.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

struct SpokenPhoneme {
  std::string Name;
  double StartMs = 0.0;
  double EndMs = 0.0;
};

struct SpokenWord {
  int Rate = 0;
  std::vector<std::int16_t> Samples;
  std::vector<SpokenPhoneme> Phonemes;  // pauses ("_", "_:") left out
};

class Speaker {
 public:
  // With ipa, phonemes are named in the IPA (UTF-8), otherwise by espeak-ng's own names.
  explicit Speaker(bool ipa = false) {
    rate_ = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr,
                              espeakINITIALIZE_PHONEME_EVENTS | (ipa ? espeakINITIALIZE_PHONEME_IPA : 0));
    if (rate_ <= 0) throw std::runtime_error("espeak-ng cannot start");
    espeak_SetSynthCallback(&Speaker::Collect);
  }
  ~Speaker() { espeak_Terminate(); }
  Speaker(const Speaker&) = delete;
  Speaker& operator=(const Speaker&) = delete;

  // The word in the voice ("ru", "ru+f3", ...) at words per minute, its pitch from 0 (the voice's
  // deepest) to 100; 50 is the voice's own.
  SpokenWord Speak(const std::string& utf8_word, const std::string& voice, int words_per_minute, int pitch = 50) {
    if (espeak_SetVoiceByName(voice.c_str()) != EE_OK) throw std::runtime_error("no voice " + voice);
    espeak_SetParameter(espeakRATE, words_per_minute, 0);
    espeak_SetParameter(espeakPITCH, pitch, 0);
    SpokenWord word;
    word.Rate = rate_;
    std::vector<std::pair<std::string, int>> events;
    Collecting collecting{&word, &events};
    current_ = &collecting;
    espeak_Synth(utf8_word.c_str(), utf8_word.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
    current_ = nullptr;
    const double total_ms = 1000.0 * static_cast<double>(word.Samples.size()) / rate_;
    for (std::size_t i = 0; i < events.size(); ++i) {
      const double end = i + 1 < events.size() ? events[i + 1].second : total_ms;
      if (events[i].first.empty() || events[i].first[0] == '_' || end <= events[i].second) continue;
      word.Phonemes.push_back({events[i].first, static_cast<double>(events[i].second), end});
    }
    return word;
  }

 private:
  struct Collecting {
    SpokenWord* word;
    std::vector<std::pair<std::string, int>>* events;
  };
  // Synchronous output calls back on the caller's thread, inside espeak_Synth.
  static int Collect(short* wav, int count, espeak_EVENT* events) {
    Collecting* target = current_;
    if (target == nullptr) return 0;
    if (wav != nullptr && count > 0) target->word->Samples.insert(target->word->Samples.end(), wav, wav + count);
    for (espeak_EVENT* e = events; e != nullptr && e->type != espeakEVENT_LIST_TERMINATED; ++e)
      if (e->type == espeakEVENT_PHONEME)
        target->events->emplace_back(std::string(e->id.string, strnlen(e->id.string, 8)), e->audio_position);
    return 0;
  }

  static inline Collecting* current_ = nullptr;

  int rate_ = 0;
};
