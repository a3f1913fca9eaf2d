// SeededRandom, Rng, SetRandom: the installed source of random numbers.
#include "platform/files/random.h"

namespace platform {
namespace {

std::shared_ptr<Random>& Installed() {
  static std::shared_ptr<Random> random = std::make_shared<SeededRandom>(std::random_device{}());
  return random;
}

}  // namespace

std::int32_t SeededRandom::Next(std::int32_t range) {
  if (range <= 0) return 0;
  return std::uniform_int_distribution<std::int32_t>(0, range - 1)(engine_);
}

Random& Rng() { return *Installed(); }
void SetRandom(std::shared_ptr<Random> random) { Installed() = std::move(random); }

}  // namespace platform
