#pragma once
// TDataItem, Datalist::TDataList, TDataExtracter, TDataBuilder, EDataControl, EReadHeadError,
// ENoDataLength: data-list files, a list of length-prefixed byte records stored as an optional
// head, a 32-bit record count and the records (a 16-bit length, then that many bytes), all
// little-endian. A file named "*.xml" is taken as an XML document instead.
//
// The list is named Datalist::TDataList because the sound engine has a record list of the
// same name (vwDLIST::TDataList) for a different job.
#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/files/exception.h"
#include "platform/xml/xmldoc.h"

class EDataControl : public Exception {
 public:
  using Exception::Exception;
};

// A file head that is not what the list expects, or a stream that ends inside it.
class EReadHeadError : public EDataControl {
 public:
  EReadHeadError() : EDataControl("Head control error!") {}
};

// A read past the end of a record, or a stream that ends inside the count or a record.
class ENoDataLength : public Exception {
 public:
  ENoDataLength() : Exception("Length data error!") {}
};

// One record of a data list: at most 65535 bytes, because the file keeps its length in 16 bits.
class TDataItem {
 public:
  std::uint16_t Size() const { return static_cast<std::uint16_t>(bytes_.size()); }
  // Null while Size is 0.
  std::uint8_t* Data() { return bytes_.empty() ? nullptr : bytes_.data(); }
  const std::uint8_t* Data() const { return bytes_.empty() ? nullptr : bytes_.data(); }

 private:
  friend void SetDataItemSize(TDataItem* item, std::uint16_t new_size);
  friend void ClearDataItem(TDataItem* item);
  std::vector<std::uint8_t> bytes_;
};

void NewDataItem(std::unique_ptr<TDataItem>& item);
// Grows the item to NewSize bytes (the old bytes are dropped); a smaller or equal size leaves it as it is.
void SetDataItemSize(TDataItem* item, std::uint16_t new_size);
void ClearDataItem(TDataItem* item);
void DisposeDataItem(std::unique_ptr<TDataItem>& item);

namespace Datalist {

class TDataList {
 public:
  TDataList();
  virtual ~TDataList();
  TDataList(const TDataList&) = delete;
  TDataList& operator=(const TDataList&) = delete;

  // True: loading checks the head through CheckHead and saving writes it through WriteHead.
  bool HasHead = true;

  int Count() const { return static_cast<int>(items_.size()); }
  // May be null when a null item was added. An index outside 0..Count-1 raises the list's index error.
  TDataItem* GetItem(int index) const;
  // Takes the item over; returns its index.
  int Add(std::unique_ptr<TDataItem> item);

  // The document of the last ".xml" load; null until one succeeded.
  const std::shared_ptr<platform::XmlDocument>& Document() const { return document_; }
  bool IsXML() const { return is_xml_; }

  // A plain list has no head: nothing is read or written.
  virtual bool CheckHead(std::istream& stream);
  virtual void WriteHead(std::ostream& stream);
  virtual void Clear();
  // A file whose extension is ".xml" (any case) becomes the list's document and leaves the
  // records as they are; any other file is read as a data list and its records are appended.
  // A failure loads nothing and leaves the list, its document and IsXML as they were. What is no
  // regular file (a named pipe, a device, a folder) and a data list larger than 64 MB are refused.
  virtual void LoadFromFile(const std::string& file_name);
  // Appends the stream's records after those already in the list, or none when it fails. A
  // count that the rest of a seekable stream cannot hold raises ENoDataLength before any record
  // is read.
  virtual void LoadFromStream(std::istream& stream);
  virtual void SaveToFile(const std::string& file_name);
  // Null items are dropped from the list first.
  virtual void SaveToStream(std::ostream& stream);

 private:
  void LoadXmlFile(const std::string& file_name);

  std::shared_ptr<platform::XmlDocument> document_;
  std::vector<std::unique_ptr<TDataItem>> items_;
  bool is_xml_ = false;
};

}  // namespace Datalist

// Reads typed fields one after another out of one record. With a null item every read
// yields nothing: strings come out empty and integers 0.
class TDataExtracter {
 public:
  explicit TDataExtracter(const TDataItem* item) : item_(item) {}

  std::uint16_t Position() const { return position_; }
  // ENoDataLength when fewer than Count bytes are left in the item.
  void ReadBuf(void* buffer, std::uint16_t count);
  // A 16-bit length, then that many bytes.
  std::string ReadString();
  // 4 bytes, signed, little-endian.
  std::int32_t ReadInteger();

 private:
  const TDataItem* item_;
  std::uint16_t position_ = 0;
};

// Builds record bytes in the layout TDataExtracter reads. ENoDataLength when a string or the
// whole record would not fit its 16-bit length.
class TDataBuilder {
 public:
  void WriteString(const std::string& text);
  void WriteInteger(std::int32_t value);
  std::unique_ptr<TDataItem> MakeItem() const;

 private:
  void Append(const void* bytes, std::size_t count);
  std::vector<std::uint8_t> bytes_;
};
