#pragma once
// A vowel-like sound for the valuation library's tests: harmonics of 120 Hz shaped by two
// formants, after a silence.
#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

inline std::vector<double> Vowel(double f1, double f2, double ms, int rate, double silence_before_ms = 0) {
  std::vector<double> out(static_cast<std::size_t>(silence_before_ms * rate / 1000), 0.0);
  const auto n = static_cast<std::size_t>(ms * rate / 1000);
  for (std::size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / rate;
    double v = 0.0;
    for (int h = 1; h * 120.0 < rate / 2.0; ++h) {
      const double f = h * 120.0;
      const double gain = 1.0 / (1.0 + std::pow((f - f1) / 90.0, 2)) + 0.6 / (1.0 + std::pow((f - f2) / 120.0, 2));
      v += gain * std::sin(2 * std::numbers::pi * f * t);
    }
    out.push_back(6000.0 * v);
  }
  return out;
}
