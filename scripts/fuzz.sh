#!/usr/bin/env bash
# Builds the libFuzzer targets with clang under AddressSanitizer and UndefinedBehaviorSanitizer
# in build/fuzz and runs each of them for a bounded time.
#
#   scripts/fuzz.sh [seconds]      seconds per target, default 60, at most 60
#
# Seeds: the broken-file corpus in tests/data/broken, a few valid WAV files made here with sox,
# and tests/data/fuzz/<target>/ when a target has seeds of its own. New inputs go to
# build/fuzz/corpus/<target>/, findings to build/fuzz/findings/. The script fails when a
# target finds anything.
set -euo pipefail
cd -P "$(dirname "$0")/.."

seconds="${1:-60}"
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || ((seconds < 1)); then
  echo "fuzz: seconds must be a positive whole number" >&2
  exit 2
fi
((seconds > 60)) && seconds=60
jobs="${FUZZ_JOBS:-4}"

CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DRUSQOR_FUZZ=ON -DRUSQOR_SANITIZE=ON -DRUSQOR_BENCH=OFF -DRUSQOR_GUI=OFF -DBUILD_TESTING=OFF \
  -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link" -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" >/dev/null
cmake --build build/fuzz -j "$jobs"

seeds=build/fuzz/seeds
mkdir -p "$seeds" build/fuzz/findings
if command -v sox >/dev/null; then
  sox -q -n -r 8000 -c 1 -b 16 "$seeds/mono16.wav" synth 0.02 sine 440
  sox -q -n -r 22050 -c 2 -b 16 "$seeds/stereo16.wav" synth 0.01 sine 300 sine 500
  sox -q -n -r 11025 -c 1 -b 8 -e unsigned-integer "$seeds/mono8.wav" synth 0.02 square 200
  sox -q -n -r 8000 -c 1 -t ul "$seeds/speech.ul" synth 0.05 pinknoise
fi

# Memory and time are part of what is checked. Decoding any input keeps the engine under 48 MB
# and within 1 s of CPU per 100 KB of input plus 1 s per 50 million samples out (measured on
# the release build by bench/decode_limits). Under the sanitizers the same work costs more: a
# small quarantine keeps AddressSanitizer's share steady, no single allocation may exceed the
# engine's whole budget, the process stays under 160 MB (about 90 MB are the sanitizers' and the
# fuzzer's own), and no input may take 10 s. Inputs stay below 8 KB, whose longest possible
# output (silence runs) is within the time allowed.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:quarantine_size_mb=8}"
limits=(-timeout=10 -rss_limit_mb=160 -malloc_limit_mb=48 -max_len=8192)
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"
status=0
for target in build/fuzz/fuzz/fuzz_*; do
  [[ -x "$target" ]] || continue
  name="${target##*/fuzz_}"
  corpus="build/fuzz/corpus/$name"
  mkdir -p "$corpus"
  seed_dirs=(tests/data/broken "$seeds")
  [[ -d "tests/data/fuzz/$name" ]] && seed_dirs+=("tests/data/fuzz/$name")
  echo "fuzz: $name for ${seconds}s"
  if ! "$target" -max_total_time="$seconds" "${limits[@]}" -print_final_stats=1 \
    -artifact_prefix="build/fuzz/findings/$name-" "$corpus" "${seed_dirs[@]}" 2>"build/fuzz/$name.log"; then
    echo "fuzz: $name FOUND A PROBLEM; see build/fuzz/$name.log and build/fuzz/findings/" >&2
    tail -n 40 "build/fuzz/$name.log" >&2
    status=1
  else
    grep -E "^(#[0-9]+ +DONE|stat::number_of_executed_units|stat::peak_rss_mb)" "build/fuzz/$name.log" || true
  fi
done
exit "$status"
