// TDataItem, Datalist::TDataList, TDataExtracter, TDataBuilder: data-list files and their records
// read and written.
#include "app/course/data_list.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>

#include "app/course/string_fields.h"
#include "platform/files/atomicfile.h"
#include "platform/files/file_kind.h"
#include "platform/files/filelock.h"

namespace {

constexpr std::size_t kMaxItemSize = std::numeric_limits<std::uint16_t>::max();

// A short read means the file ends early; the caller decides which error that is.
bool ReadExactly(std::istream& stream, void* buffer, std::size_t count) {
  if (count == 0) return true;
  stream.read(static_cast<char*>(buffer), static_cast<std::streamsize>(count));
  return static_cast<std::size_t>(stream.gcount()) == count;
}

std::uint16_t DecodeWord(const std::uint8_t* bytes) { return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8)); }

std::int32_t DecodeInteger(const std::uint8_t* bytes) {
  const std::uint32_t value = static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
                              (static_cast<std::uint32_t>(bytes[2]) << 16) |
                              (static_cast<std::uint32_t>(bytes[3]) << 24);
  return static_cast<std::int32_t>(value);
}

std::array<char, 2> EncodeWord(std::uint16_t value) {
  return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

std::array<char, 4> EncodeInteger(std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  return {static_cast<char>(bits & 0xFF), static_cast<char>((bits >> 8) & 0xFF), static_cast<char>((bits >> 16) & 0xFF),
          static_cast<char>(bits >> 24)};
}

bool HasXmlExtension(const std::string& file_name) {
  const auto last_delimiter = file_name.find_last_of("/\\");
  const auto dot = file_name.rfind('.');
  if (dot == std::string::npos || (last_delimiter != std::string::npos && dot < last_delimiter)) return false;
  return UpperAscii(file_name.substr(dot)) == ".XML";
}

}  // namespace

void NewDataItem(std::unique_ptr<TDataItem>& item) { item = std::make_unique<TDataItem>(); }

void SetDataItemSize(TDataItem* item, std::uint16_t new_size) {
  if (item == nullptr || new_size <= item->Size()) return;
  ClearDataItem(item);
  item->bytes_.resize(new_size);
}

void ClearDataItem(TDataItem* item) {
  if (item == nullptr) return;
  item->bytes_.clear();
  item->bytes_.shrink_to_fit();
}

void DisposeDataItem(std::unique_ptr<TDataItem>& item) { item.reset(); }

namespace Datalist {

TDataList::TDataList() = default;

TDataList::~TDataList() = default;

TDataItem* TDataList::GetItem(int index) const {
  if (index < 0 || index >= Count()) throw Exception("List index out of bounds (" + std::to_string(index) + ")");
  return items_[static_cast<std::size_t>(index)].get();
}

int TDataList::Add(std::unique_ptr<TDataItem> item) {
  items_.push_back(std::move(item));
  return Count() - 1;
}

bool TDataList::CheckHead(std::istream&) { return true; }

void TDataList::WriteHead(std::ostream&) {}

void TDataList::Clear() { items_.clear(); }

void TDataList::LoadFromFile(const std::string& file_name) {
  if (HasXmlExtension(file_name)) {
    LoadXmlFile(file_name);
    return;
  }
  // Opening a named pipe would wait for a writer, and a device may never end.
  if (const std::string kind = platform::NotAFileReason(file_name); !kind.empty()) {
    throw Exception("Cannot open file \"" + file_name + "\". It is " + kind + ".");
  }
  std::ifstream file(file_name, std::ios::binary);
  if (!file) throw Exception("Cannot open file \"" + file_name + "\". " + std::strerror(errno));
  // Every record, even an empty one of two bytes, takes an item of its own: a sparse file
  // claiming gigabytes would take all the memory. Lists stay far below the limit of the files
  // read whole.
  std::error_code error;
  if (std::filesystem::file_size(file_name, error) > platform::kMaxWholeFileSize && !error) {
    throw EDataControl("Cannot load file \"" + file_name + "\". It is " + platform::LargerThanWholeFileLimit() + ".");
  }
  LoadFromStream(file);
  is_xml_ = false;
}

void TDataList::LoadXmlFile(const std::string& file_name) {
  auto document = std::make_shared<platform::XmlDocument>();
  if (!document->Load(file_name)) {
    throw EDataControl("Cannot load XML file \"" + file_name + "\": " + document->ParseError().Text());
  }
  document_ = std::move(document);
  is_xml_ = true;
}

void TDataList::LoadFromStream(std::istream& stream) {
  if (HasHead && !CheckHead(stream)) throw EReadHeadError();
  std::array<std::uint8_t, 4> count_bytes{};
  if (!ReadExactly(stream, count_bytes.data(), count_bytes.size())) throw ENoDataLength();
  const std::int32_t count = DecodeInteger(count_bytes.data());
  // Every record takes at least its 2-byte length: a count that the rest of the stream cannot
  // hold fails as the short file it is, before a record is made.
  if (const std::streampos here = stream.tellg(); count > 0 && here != std::streampos(-1)) {
    stream.seekg(0, std::ios::end);
    const std::streampos end = stream.tellg();
    stream.seekg(here);
    if (end != std::streampos(-1) && (end - here) / 2 < count) throw ENoDataLength();
  }
  // The count only says how many records to read: a damaged count must not decide how much
  // memory is taken before the records are really there, so the list grows as they arrive.
  // Records go to a list of their own and join this one only when all of them were read.
  std::vector<std::unique_ptr<TDataItem>> loaded;
  for (std::int32_t i = 0; i < count; ++i) {
    std::array<std::uint8_t, 2> size_bytes{};
    if (!ReadExactly(stream, size_bytes.data(), size_bytes.size())) throw ENoDataLength();
    const std::uint16_t size = DecodeWord(size_bytes.data());
    std::unique_ptr<TDataItem> item;
    NewDataItem(item);
    SetDataItemSize(item.get(), size);
    if (!ReadExactly(stream, item->Data(), size)) throw ENoDataLength();
    loaded.push_back(std::move(item));
  }
  items_.insert(items_.end(), std::make_move_iterator(loaded.begin()), std::make_move_iterator(loaded.end()));
}

// A save that fails leaves the file as it was: the new contents take its name only once complete.
void TDataList::SaveToFile(const std::string& file_name) {
  std::optional<platform::AtomicFile> replacement;
  try {
    replacement.emplace(file_name);
  } catch (const platform::FileReplaceError& error) {
    throw Exception("Cannot create file \"" + file_name + "\". " + std::strerror(error.Code()));
  }
  std::ofstream file(replacement->Path(), std::ios::binary | std::ios::trunc);
  if (!file) throw Exception("Cannot create file \"" + file_name + "\". " + std::strerror(errno));
  SaveToStream(file);
  file.close();
  if (!file) throw Exception("Cannot write file \"" + file_name + "\".");
  try {
    replacement->Commit();
  } catch (const platform::FileReplaceError& error) {
    throw Exception("Cannot write file \"" + file_name + "\". " + std::strerror(error.Code()));
  }
}

void TDataList::SaveToStream(std::ostream& stream) {
  std::erase(items_, nullptr);
  if (HasHead) WriteHead(stream);
  stream.write(EncodeInteger(Count()).data(), 4);
  for (const auto& item : items_) {
    stream.write(EncodeWord(item->Size()).data(), 2);
    if (item->Size() > 0) stream.write(reinterpret_cast<const char*>(item->Data()), item->Size());
  }
}

}  // namespace Datalist

void TDataExtracter::ReadBuf(void* buffer, std::uint16_t count) {
  if (item_ == nullptr) return;
  // Summed in a wider type: a 16-bit sum would wrap and let a read run past the record.
  if (static_cast<std::uint32_t>(position_) + count > item_->Size()) throw ENoDataLength();
  if (count == 0) return;
  std::memcpy(buffer, item_->Data() + position_, count);
  position_ = static_cast<std::uint16_t>(position_ + count);
}

std::string TDataExtracter::ReadString() {
  std::array<std::uint8_t, 2> length_bytes{};
  ReadBuf(length_bytes.data(), 2);
  const std::uint16_t length = DecodeWord(length_bytes.data());
  if (item_ == nullptr || length == 0) return {};
  std::string text(length, '\0');
  ReadBuf(text.data(), length);
  return text;
}

std::int32_t TDataExtracter::ReadInteger() {
  std::array<std::uint8_t, 4> bytes{};
  ReadBuf(bytes.data(), 4);
  return DecodeInteger(bytes.data());
}

void TDataBuilder::Append(const void* bytes, std::size_t count) {
  if (bytes_.size() + count > kMaxItemSize) throw ENoDataLength();
  const auto* first = static_cast<const std::uint8_t*>(bytes);
  bytes_.insert(bytes_.end(), first, first + count);
}

void TDataBuilder::WriteString(const std::string& text) {
  // Checked as a whole, so that a string that does not fit leaves no length word behind.
  if (bytes_.size() + 2 + text.size() > kMaxItemSize) throw ENoDataLength();
  Append(EncodeWord(static_cast<std::uint16_t>(text.size())).data(), 2);
  Append(text.data(), text.size());
}

void TDataBuilder::WriteInteger(std::int32_t value) { Append(EncodeInteger(value).data(), 4); }

std::unique_ptr<TDataItem> TDataBuilder::MakeItem() const {
  std::unique_ptr<TDataItem> item;
  NewDataItem(item);
  SetDataItemSize(item.get(), static_cast<std::uint16_t>(bytes_.size()));
  if (!bytes_.empty()) std::memcpy(item->Data(), bytes_.data(), bytes_.size());
  return item;
}
