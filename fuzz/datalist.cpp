// Fuzzes the course's data-list reader on the binary form: a list either loads whole or is
// refused with the program's own exceptions and stays empty; a list that loads is saved and
// reads back as the same records. Anything else is a finding. (A name ending in ".xml" is read
// as an XML document instead; that reader is not fuzzed here.)
#include <cstdint>
#include <vector>

#include "app/course/data_list.h"
#include "fuzz/fuzz_file.h"

namespace {

std::vector<std::vector<std::uint8_t>> Records(const Datalist::TDataList& list) {
  std::vector<std::vector<std::uint8_t>> records;
  for (int i = 0; i < list.Count(); ++i) {
    const TDataItem* item = list.GetItem(i);
    fuzzfile::Check(item != nullptr);
    records.emplace_back(item->Data(), item->Data() + item->Size());
  }
  return records;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzzfile::ScratchFile input("datalist");
  static const fuzzfile::ScratchFile saved("datalist_saved");
  fuzzfile::WriteFile(input.path, data, size);

  Datalist::TDataList list;
  list.HasHead = false;
  try {
    list.LoadFromFile(input.path);
  } catch (const Exception&) {
    fuzzfile::Check(list.Count() == 0 && !list.IsXML());
    return 0;
  }
  const auto records = Records(list);
  list.SaveToFile(saved.path);
  Datalist::TDataList again;
  again.HasHead = false;
  again.LoadFromFile(saved.path);
  fuzzfile::Check(Records(again) == records);
  return 0;
}
