#!/usr/bin/env bash
# Sets up the machine, builds everything and runs all tests: the end-to-end tests under Xvfb
# (started with -noreset), the unit tests on the optimised build (where timing faults show), the
# fuzz targets for a bounded time, the unit tests under ThreadSanitizer (the sound engine's player
# and block codec run threads), and last the unit tests under AddressSanitizer and
# UndefinedBehaviorSanitizer (their summary closes the output).
set -euo pipefail
# The clone's own path, links resolved: every compile command holds the source path, so a clone
# reached once through a symbolic link and once not would otherwise be rebuilt whole each time.
cd -P "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc)
# Web and media caches and web data of the tests in a folder of this run, removed at its end, so
# that no run leaves anything in the user's folders or in $TMPDIR.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/rusqor_test_XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export XDG_CACHE_HOME="$scratch/cache" XDG_DATA_HOME="$scratch/data"

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release -j "$jobs"
if ctest --test-dir build/release -N -L e2e | grep -q "Total Tests: [1-9]"; then
  ctest --test-dir build/release -L e2e --output-on-failure --timeout 300
fi
ctest --test-dir build/release -L unit --output-on-failure -j "$jobs" --timeout 600

# Every fuzz target for a bounded time (FUZZ_SECONDS each, 20 by default, at most 60).
bash scripts/fuzz.sh "${FUZZ_SECONDS:-20}"

cmake -S . -B build/tsan -G Ninja -DRUSQOR_TSAN=ON -DRUSQOR_BENCH=OFF -DRUSQOR_GUI=OFF >/dev/null
cmake --build build/tsan -j "$jobs"
# Quoted: the sanitizers split their options at spaces, and the clone's path may hold some.
TSAN_OPTIONS="halt_on_error=1 suppressions='$PWD/tests/tsan.supp'" ctest --test-dir build/tsan -L unit --output-on-failure -j "$jobs" --timeout 600

cmake -S . -B build/asan -G Ninja -DRUSQOR_SANITIZE=ON -DRUSQOR_BENCH=OFF -DRUSQOR_GUI=OFF >/dev/null
cmake --build build/asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/asan -L unit --output-on-failure -j "$jobs" --timeout 600
