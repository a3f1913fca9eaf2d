#pragma once
// Le16, Le32: little-endian fields as bytes, for tests that write a file format independently
// of the code under test.
#include <cstddef>
#include <cstdint>
#include <string>

namespace testutil {

inline std::string Le16(std::size_t value) {
  return {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)};
}

inline std::string Le32(std::uint32_t value) {
  return {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF),
          static_cast<char>((value >> 16) & 0xFF), static_cast<char>((value >> 24) & 0xFF)};
}

}  // namespace testutil
