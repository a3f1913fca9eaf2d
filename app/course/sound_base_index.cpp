// TSBFList, TSoundRec, SaveSoundBase: the index's head, its records, the name order its search
// relies on, and a sound base saved.
#include "app/course/sound_base_index.h"

#include <algorithm>
#include <array>

// The fields come in the order MakeSoundItem writes them, not the struct's order. A change to
// either order must be made in both, or existing files no longer read back.
void ReadSoundRec(const TDataItem* item, TSoundRec& rec) {
  TDataExtracter extracter(item);
  rec.Name = extracter.ReadString();
  rec.Extra = extracter.ReadString();
  rec.StartMs = extracter.ReadInteger();
  rec.EndMs = extracter.ReadInteger();
  rec.Transcription = extracter.ReadString();
  rec.Translation = extracter.ReadString();
  rec.Code = extracter.ReadString();
}

// Each string takes its 2-byte length plus its bytes, and each integer takes 4. A record whose
// Name is "ab" and whose other texts are empty takes 4+2+4+4+2+2+2 = 20 bytes. A field that does
// not fit raises ENoDataLength, and no item comes back.
std::unique_ptr<TDataItem> MakeSoundItem(const TSoundRec& rec) {
  TDataBuilder builder;
  builder.WriteString(rec.Name);
  builder.WriteString(rec.Extra);
  builder.WriteInteger(rec.StartMs);
  builder.WriteInteger(rec.EndMs);
  builder.WriteString(rec.Transcription);
  builder.WriteString(rec.Translation);
  builder.WriteString(rec.Code);
  return builder.MakeItem();
}

int CompareSoundNames(std::string_view left, std::string_view right) {
  const std::size_t common = std::min(left.size(), right.size());
  for (std::size_t i = 0; i < common; ++i) {
    const auto a = static_cast<unsigned char>(left[i]);
    const auto b = static_cast<unsigned char>(right[i]);
    // Both bytes are promoted to int, so the difference lies within -255..255 and only its sign is
    // used. For example, 'Z' (0x5A) against 'a' (0x61) gives -7.
    if (a != b) return a - b;
  }
  if (left.size() == right.size()) return 0;
  // A proper prefix comes first: "ab" against "abc" gives -1.
  return left.size() < right.size() ? -1 : 1;
}

bool TSBFList::CheckHead(std::istream& stream) {
  std::array<std::uint8_t, 4> number{};
  stream.read(reinterpret_cast<char*>(number.data()), number.size());
  if (stream.gcount() != static_cast<std::streamsize>(number.size())) return false;
  // The top byte is widened before its shift, because as an int, a byte of 0x80 or more shifted by
  // 24 would overflow.
  const std::uint32_t value =
      number[0] | (number[1] << 8) | (number[2] << 16) | (static_cast<std::uint32_t>(number[3]) << 24);
  if (value != kHeadNumber) return false;
  std::array<char, kHeadText.size()> text{};
  stream.read(text.data(), text.size());
  if (stream.gcount() != static_cast<std::streamsize>(text.size())) return false;
  return std::string_view(text.data(), text.size()) == kHeadText;
}

void TSBFList::WriteHead(std::ostream& stream) {
  const std::array<char, 4> number = {
      static_cast<char>(kHeadNumber & 0xFF), static_cast<char>((kHeadNumber >> 8) & 0xFF),
      static_cast<char>((kHeadNumber >> 16) & 0xFF), static_cast<char>(kHeadNumber >> 24)};
  stream.write(number.data(), number.size());
  // The text goes without a length byte or a terminator: the head is exactly 25 bytes.
  stream.write(kHeadText.data(), static_cast<std::streamsize>(kHeadText.size()));
}

void TSBFList::GetRecord(int index, TSoundRec& rec) const { ReadSoundRec(GetItem(index), rec); }

std::string TSBFList::GetName(int index) const {
  TSoundRec rec;
  GetRecord(index, rec);
  return rec.Name;
}

// This binary search needs the records in CompareSoundNames order, as SaveSoundBase stores them,
// and each probe decodes a whole record. A match ends the loop at once, since low becomes middle
// while high falls below it. Without a match, low ends at the insertion point: for names a, b, d
// and "c", middle 1 raises low to 2, middle 2 drops high to 1, and Index is 2.
bool TSBFList::Find(std::string_view name, int& index) const {
  bool found = false;
  int low = 0;
  int high = Count() - 1;
  while (low <= high) {
    const int middle = low + (high - low) / 2;
    const int result = CompareSoundNames(GetName(middle), name);
    if (result < 0) {
      low = middle + 1;
    } else {
      high = middle - 1;
      if (result == 0) {
        found = true;
        low = middle;
      }
    }
  }
  index = low;
  return found;
}

int TSBFList::IndexOf(std::string_view name) const {
  int index = 0;
  return Find(name, index) ? index : -1;
}

void SaveSoundBase(const std::string& file_name, std::vector<TSoundRec> records) {
  std::stable_sort(records.begin(), records.end(),
                   [](const TSoundRec& a, const TSoundRec& b) { return CompareSoundNames(a.Name, b.Name) < 0; });
  // Sorting puts equal names next to each other, so checking neighbours finds any name given twice
  // before a file is touched.
  const auto twice = std::adjacent_find(records.begin(), records.end(), [](const TSoundRec& a, const TSoundRec& b) {
    return CompareSoundNames(a.Name, b.Name) == 0;
  });
  if (twice != records.end()) throw Exception("The sound name \"" + twice->Name + "\" is given twice");
  TSBFList list;
  for (const auto& rec : records) list.Add(MakeSoundItem(rec));
  list.SaveToFile(file_name);
}
