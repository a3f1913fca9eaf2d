#pragma once
// Random, SeededRandom, Rng, SetRandom: random numbers behind one interface, so that tests can
// seed the draws of word lists and exercises and get the same order every run.
#include <cstdint>
#include <memory>
#include <random>

namespace platform {

class Random {
 public:
  virtual ~Random() = default;
  // A whole number from 0 to range - 1; 0 when range is 0 or less.
  virtual std::int32_t Next(std::int32_t range) = 0;
};

class SeededRandom final : public Random {
 public:
  explicit SeededRandom(std::uint32_t seed) : engine_(seed) {}
  std::int32_t Next(std::int32_t range) override;

 private:
  std::mt19937 engine_;
};

// The generator in use: seeded from the system's entropy until a test installs another.
Random& Rng();
void SetRandom(std::shared_ptr<Random> random);

}  // namespace platform
