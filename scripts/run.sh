#!/usr/bin/env bash
# Sets up the machine, builds the program and runs it on the bundled demo course.
# Usage: run.sh [--login]   (--login: the course asks for a user first)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# Only what the demo course needs: the program, its valuation library and the tools that speak
# the course's words and write its sound base. Tests, benchmarks and fuzz targets are built by
# scripts/test.sh.
if ! cmake --build build/release -j "$(nproc)" --target rusqor valuation speak_words make_sound_base; then
  echo "run: the program could not be built (it needs GTK 3 and WebKitGTK 4.1: bash scripts/setup.sh)" >&2
  exit 1
fi
exec bash scripts/stage-demo.sh "$@" build/release/app/rusqor run/demo
