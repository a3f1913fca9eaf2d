// Fuzzes the sound-base reader: a course's sound-base file is read as the program reads it,
// then every record, every name and a lookup of each. A file is either loaded or refused
// whole with the program's own exceptions; a record that reads whole is written back into
// an item that reads back as the same record. Anything else is a finding.
#include <cstdint>
#include <string>

#include "app/course/sound_base_index.h"
#include "fuzz/fuzz_file.h"

namespace {

bool SameRecord(const TSoundRec& a, const TSoundRec& b) {
  return a.Name == b.Name && a.Transcription == b.Transcription && a.Translation == b.Translation && a.Code == b.Code &&
         a.Extra == b.Extra && a.StartMs == b.StartMs && a.EndMs == b.EndMs;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzzfile::ScratchFile scratch("sbflist");
  fuzzfile::WriteFile(scratch.path, data, size);
  TSBFList list;
  try {
    list.LoadFromFile(scratch.path);
  } catch (const Exception&) {
    fuzzfile::Check(list.Count() == 0);
    return 0;
  }
  for (int i = 0; i < list.Count(); ++i) {
    TSoundRec rec;
    try {
      list.GetRecord(i, rec);
    } catch (const Exception&) {
      continue;  // a record cut short is refused; the others still read
    }
    fuzzfile::Check(list.GetName(i) == rec.Name);
    int found = -1;
    try {
      (void)list.Find(rec.Name, found);
      fuzzfile::Check(found >= 0 && found <= list.Count());
    } catch (const Exception&) {
      // The search met a record cut short on its way.
    }
    try {
      const auto item = MakeSoundItem(rec);
      TSoundRec again;
      ReadSoundRec(item.get(), again);
      fuzzfile::Check(SameRecord(rec, again));
    } catch (const Exception&) {
      // A record too long for an item of its own is refused when made.
    }
  }
  return 0;
}
