#pragma once
// TDataList: a contiguous, growable array of fixed-size records. The frame queues of the stream
// coder and the sample queues of the sources sit on it. Growth follows fixed steps so that the
// memory a queue takes is predictable. (Datalist::TDataList in app/course/data_list.h, the
// course's data-list files, is another type.)
#include <algorithm>
#include <cstdint>
#include <istream>
#include <ostream>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace vwDLIST {

template <typename Record>
class TDataList {
 public:
  static constexpr std::int32_t kRecSize = static_cast<std::int32_t>(sizeof(Record));
  static constexpr std::int32_t kMaxCapacity = 0x1FFFFFFF / kRecSize;

  std::int32_t Count() const { return count_; }
  std::int32_t Capacity() const { return static_cast<std::int32_t>(data_.size()); }
  Record* GetData() { return data_.data(); }
  const Record* GetData() const { return data_.data(); }

  // Nil outside 0..Count - 1.
  Record* Items(std::int32_t index) { return InRange(index) ? &data_[static_cast<std::size_t>(index)] : nullptr; }
  const Record* Items(std::int32_t index) const {
    return InRange(index) ? &data_[static_cast<std::size_t>(index)] : nullptr;
  }

  bool Get(std::int32_t index, Record& record) const {
    if (!InRange(index)) return false;
    record = data_[static_cast<std::size_t>(index)];
    return true;
  }
  void Put(std::int32_t index, const Record& record) {
    if (InRange(index)) data_[static_cast<std::size_t>(index)] = record;
  }

  std::int32_t Add(const Record& record) {
    if (count_ == Capacity()) Grow();
    data_[static_cast<std::size_t>(count_)] = record;
    return count_++;
  }

  void AddMany(const Record* records, std::int32_t n) {
    if (n <= 0) return;
    EnsureRoom(n);
    std::copy(records, records + n, data_.begin() + count_);
    count_ += n;
  }

  // Removes up to N records from Index on; the rest move down.
  void Delete(std::int32_t index, std::int32_t n) {
    if (!InRange(index) || n <= 0) return;
    n = std::min(n, count_ - index);
    std::move(data_.begin() + index + n, data_.begin() + count_, data_.begin() + index);
    count_ -= n;
  }

  void Clear() {
    count_ = 0;
    std::vector<Record>().swap(data_);
  }

  void Grow() {
    const std::int32_t capacity = Capacity();
    const std::int32_t step = capacity >= 65 ? capacity / 4 : capacity >= 9 ? 16 : 4;
    SetCapacity(capacity + step);
  }

  void EnsureRoom(std::int32_t n) {
    if (static_cast<std::int64_t>(count_) + n <= Capacity()) return;
    const std::int64_t step = (count_ > n && n < count_ / 2) ? count_ : 2 * static_cast<std::int64_t>(n);
    const std::int64_t wanted = std::max<std::int64_t>(Capacity() + step, static_cast<std::int64_t>(count_) + n);
    if (wanted > kMaxCapacity) throw std::length_error("record list too long");
    SetCapacity(static_cast<std::int32_t>(wanted));
  }

  void SetCapacity(std::int32_t capacity) {
    if (capacity < count_ || capacity > kMaxCapacity || capacity == Capacity()) {
      if (capacity > kMaxCapacity) throw std::length_error("record list too long");
      return;
    }
    data_.resize(static_cast<std::size_t>(capacity));
  }

  // Records added at the end are zero-filled.
  void SetCount(std::int32_t count) {
    if (count < 0 || count > kMaxCapacity) return;
    if (count > Capacity()) SetCapacity(count);
    if (count > count_) std::fill(data_.begin() + count_, data_.begin() + count, Record{});
    count_ = count;
  }

  // Stream form: Int32 Count, little-endian, then the raw records.
  void SaveToStream(std::ostream& out) const {
    static_assert(std::is_trivially_copyable_v<Record>);
    const std::int32_t count = count_;
    out.write(reinterpret_cast<const char*>(&count), sizeof count);
    out.write(reinterpret_cast<const char*>(data_.data()), static_cast<std::streamsize>(count_) * kRecSize);
  }
  bool LoadFromStream(std::istream& in) {
    static_assert(std::is_trivially_copyable_v<Record>);
    Clear();
    std::int32_t count = 0;
    if (!in.read(reinterpret_cast<char*>(&count), sizeof count) || count < 0 || count > kMaxCapacity) return false;
    // Read record by record so that a lying count cannot force a huge allocation up front.
    Record record{};
    for (std::int32_t i = 0; i < count; ++i) {
      if (!in.read(reinterpret_cast<char*>(&record), kRecSize)) {
        Clear();
        return false;
      }
      Add(record);
    }
    return true;
  }

 private:
  bool InRange(std::int32_t index) const { return index >= 0 && index < count_; }

  std::vector<Record> data_;
  std::int32_t count_ = 0;
};

}  // namespace vwDLIST
