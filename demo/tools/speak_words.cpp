// Speaks the demo course's words with espeak-ng and codes each to an SF6 file with the engine,
// beside a label file that the sound-base tool reads.
// Usage: speak_words <word list> <sound folder>
// For each line of the word list (see make_sound_base.cpp) whose file name ends in ".sf6": the
// name is spoken in the Russian voice at 130 words a minute; <file>.sf6 is the coded sound and
// <file>.lab its labels: the first line the sound's length in ms, then one line per phoneme,
// "<end ms>\<phoneme in the IPA>", an item without a label for any silence before a phoneme.
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/course/string_fields.h"
#include "demo/tools/espeak_words.h"
#include "demo/tools/mono_wav.h"
#include "demo/tools/speech_settings.h"
#include "sound/files/file_coding.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <word list> <sound folder>\n", argv[0]);
    return 2;
  }
  try {
    std::ifstream list(argv[1]);
    if (!list) throw std::runtime_error(std::string("cannot read ") + argv[1]);
    const std::string folder = argv[2];
    Speaker speaker(true);
    std::string line;
    while (std::getline(list, line)) {
      line = Trim(line);
      if (line.empty() || line[0] == '#') continue;
      const std::vector<std::string> fields = SplitString(line, "|");
      if (fields.size() != 5) throw std::runtime_error("bad line: " + line);
      const std::filesystem::path file = fields[4];
      if (file.extension() != ".sf6") continue;
      const SpokenWord word = speaker.Speak(fields[0], "ru", 130);
      if (word.Samples.empty()) throw std::runtime_error("espeak-ng said nothing for " + fields[0]);
      const std::string stem = folder + "/" + file.stem().string();
      WriteMonoWav(stem + ".wav", word.Samples, word.Rate);
      vwsf6dllmain::WavToSF6(DemoSpeechSettings(), stem + ".wav", stem + ".sf6", {});
      std::filesystem::remove(stem + ".wav");
      std::ofstream labels(stem + ".lab");
      labels << std::llround(1000.0 * static_cast<double>(word.Samples.size()) / word.Rate) << "\n";
      double end = 0.0;
      for (const SpokenPhoneme& p : word.Phonemes) {
        if (p.StartMs > end + 1.0) labels << std::llround(p.StartMs) << "\\\n";
        labels << std::llround(p.EndMs) << "\\" << p.Name << "\n";
        end = p.EndMs;
      }
      if (!labels) throw std::runtime_error("cannot write " + stem + ".lab");
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "speak_words: %s\n", error.what());
    return 1;
  }
  return 0;
}
