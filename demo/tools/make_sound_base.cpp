// Writes the demo course's sound base from its word list and the sounds' label files (a sound's own
// length where it has none).
// Usage: make_sound_base <word list> <sound folder> <sound base file>
//        make_sound_base --list <sound base file>
// --list reads a sound base back with the program's reader and prints "<name>|<file>" for each
// record in stored order, so that a check can follow the course's sound links to their files.
// Each line of the word list (UTF-8, as the course's sound base is) holds, separated by "|":
// the sound's name, transcription, translation, type letter and file name in the sound folder.
// A line that is empty or begins with "#" is skipped. The sound spans the whole file: StartMs 0,
// EndMs the file's length. Its segments come from the label file beside the sound (<file>.lab,
// written by speak_words: the length in ms, then "<end ms>\<label>" lines); without one, the
// sound is one segment labelled with the name.
#include <cstdio>
#include <exception>
#include <fstream>
#include <string>
#include <vector>

#include "app/course/sound_base_index.h"
#include "app/course/string_fields.h"
#include "sound/files/sample_sources.h"

namespace {

std::int32_t LengthMs(const std::string& wav_file) {
  TWavFileSource source;
  source.Open(wav_file);
  const std::int64_t frames = source.Length();
  const std::int32_t rate = source.Rate();
  source.Close();
  if (rate <= 0) throw std::runtime_error("no sample rate in " + wav_file);
  return static_cast<std::int32_t>(frames * 1000 / rate);
}

// The length and label string of a label file; false when there is none.
bool ReadLabels(const std::string& sound_file, std::int32_t& length_ms, std::string& labels) {
  const std::string::size_type dot = sound_file.rfind('.');
  std::ifstream file(sound_file.substr(0, dot) + ".lab");
  if (!file) return false;
  std::string line;
  if (!std::getline(file, line)) throw std::runtime_error("empty label file for " + sound_file);
  length_ms = std::stoi(line);
  labels.clear();
  while (std::getline(file, line)) {
    line = Trim(line);
    if (line.empty()) continue;
    if (!labels.empty()) labels += "|";
    labels += line;
  }
  return true;
}

int ListSoundBase(const char* file_name) {
  TSBFList base;
  base.LoadFromFile(file_name);
  for (int i = 0; i < base.Count(); ++i) {
    TSoundRec rec;
    base.GetRecord(i, rec);
    std::printf("%s|%s\n", rec.Name.c_str(), rec.Extra.c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--list") {
    try {
      return ListSoundBase(argv[2]);
    } catch (const std::exception& error) {
      std::fprintf(stderr, "make_sound_base: %s: %s\n", argv[2], error.what());
      return 1;
    }
  }
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <word list> <sound folder> <sound base file>\n       %s --list <sound base file>\n",
                 argv[0], argv[0]);
    return 2;
  }
  try {
    std::ifstream list(argv[1]);
    if (!list) throw std::runtime_error(std::string("cannot read ") + argv[1]);
    const std::string folder = argv[2];
    std::vector<TSoundRec> records;
    std::string line;
    while (std::getline(list, line)) {
      line = Trim(line);
      if (line.empty() || line[0] == '#') continue;
      const std::vector<std::string> fields = SplitString(line, "|");
      if (fields.size() != 5 || fields[3].size() != 1) throw std::runtime_error("bad line: " + line);
      TSoundRec rec;
      rec.Name = fields[0];
      rec.Transcription = fields[1];
      rec.Translation = fields[2];
      rec.Extra = fields[4];
      rec.StartMs = 0;
      std::string labels;
      if (ReadLabels(folder + "/" + rec.Extra, rec.EndMs, labels)) {
        rec.Code = fields[3] + labels;
      } else {
        rec.EndMs = LengthMs(folder + "/" + rec.Extra);
        rec.Code = fields[3] + std::to_string(rec.EndMs) + "\\" + rec.Name;
      }
      records.push_back(std::move(rec));
    }
    SaveSoundBase(argv[3], std::move(records));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "make_sound_base: %s\n", error.what());
    return 1;
  }
  return 0;
}
