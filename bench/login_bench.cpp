// The cost of a login and of registering a user: one Argon2id hash at the interactive limits,
// and one check of a typed password against a stored hash. Both must stay well under a second.
#include <benchmark/benchmark.h>

#include <string>

#include "app/windows/login_form.h"

namespace {

void BM_HashPassword(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(TFormLogIn::HashPassword("correct horse battery staple"));
}
BENCHMARK(BM_HashPassword)->Unit(benchmark::kMillisecond);

void BM_CheckPassword(benchmark::State& state) {
  const std::string stored = TFormLogIn::HashPassword("correct horse battery staple");
  for (auto _ : state) benchmark::DoNotOptimize(TFormLogIn::PasswordMatches(stored, "correct horse battery staple"));
}
BENCHMARK(BM_CheckPassword)->Unit(benchmark::kMillisecond);

void BM_EncodeAndDecodeLine(benchmark::State& state) {
  std::string line;
  std::string text;
  for (auto _ : state) {
    TFormLogIn::EncodeLine("Ivan Petrov", line);
    TFormLogIn::DecodeLine(line, text);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_EncodeAndDecodeLine);

}  // namespace

BENCHMARK_MAIN();
