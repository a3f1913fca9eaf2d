#pragma once
// TSoundRec, TSBFList, SaveSoundBase: the sound-base index, a data list whose file starts
// with a 25-byte head and whose records describe one model sound each, stored in ascending
// byte order of their names so that a name is found by binary search.
#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/course/data_list.h"

// The texts are kept as the file holds them (Windows-1251, or UTF-8 in a UTF-8 course);
// those who show them decode them.
struct TSoundRec {
  std::string Name;
  std::string Transcription;
  std::string Translation;
  std::string Code;   // the type letter, then the segment labels
  std::string Extra;  // the sound's file name with its extension
  std::int32_t StartMs = 0;
  std::int32_t EndMs = 0;
};

// Reads the fields in their file order. When a field runs past the end of the item,
// ENoDataLength is raised and the fields before it are already in Rec.
void ReadSoundRec(const TDataItem* item, TSoundRec& rec);
// The item that ReadSoundRec reads back as Rec; ENoDataLength when it would exceed 65535 bytes.
std::unique_ptr<TDataItem> MakeSoundItem(const TSoundRec& rec);

// The order of the index: bytes compared as unsigned values, a proper prefix first, so
// "Z" < "a" and every Cyrillic letter of Windows-1251 comes after the Latin ones.
// Negative, 0 or positive.
int CompareSoundNames(std::string_view left, std::string_view right);

class TSBFList : public Datalist::TDataList {
 public:
  static constexpr std::uint32_t kHeadNumber = 250306;
  static constexpr std::string_view kHeadText = "MORVANETH SOUNDS BASE";

  bool CheckHead(std::istream& stream) override;
  void WriteHead(std::ostream& stream) override;

  // An index outside the list raises the list's index error.
  void GetRecord(int index, TSoundRec& rec) const;
  std::string GetName(int index) const;
  // Binary search over the stored order. Index is where the name was found, or where it
  // would be inserted when it is absent.
  bool Find(std::string_view name, int& index) const;
  // -1 when absent. Letter case counts.
  int IndexOf(std::string_view name) const;
};

// Writes a sound-base file from records in any order: they are stored sorted by name.
// A name given twice is refused, since a lookup could reach only one of them.
void SaveSoundBase(const std::string& file_name, std::vector<TSoundRec> records);
