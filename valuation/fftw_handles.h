#pragma once
// FftwFree, Plan, FftwArray: FFTW's aligned buffers and plans, released by their owners.
#include <fftw3.h>

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>

namespace valuation {

struct FftwFree {
  void operator()(void* p) const { fftw_free(p); }
};
struct PlanFree {
  void operator()(fftw_plan plan) const { fftw_destroy_plan(plan); }
};
using Plan = std::unique_ptr<std::remove_pointer_t<fftw_plan>, PlanFree>;

// `n` elements of T in FFTW's alignment; throws std::bad_alloc when there is no memory.
template <typename T>
std::unique_ptr<T, FftwFree> FftwArray(std::size_t n) {
  std::unique_ptr<T, FftwFree> p(static_cast<T*>(fftw_malloc(sizeof(T) * n)));
  if (!p) throw std::bad_alloc();
  return p;
}

}  // namespace valuation
