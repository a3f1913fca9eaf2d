#pragma once
// Value: fields of packed records (sf6.h's, the engine's) are read by value. A reference to one
// may be misaligned, and comparing through one is undefined.

namespace testutil {

template <typename T>
T Value(T field) {
  return field;
}

}  // namespace testutil
