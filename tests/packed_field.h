#pragma once
// Fields of packed records (sf6.h's, the engine's) are read by value: a reference to one may be
// misaligned, and comparing through one is undefined.

namespace testutil {

template <typename T>
T Value(T field) {
  return field;
}

}  // namespace testutil
