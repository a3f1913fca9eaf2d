#!/usr/bin/env bash
# Sets up the machine, builds the program and runs it on the bundled demo course.
# Usage: run.sh [--login]   (--login: the course asks for a user first)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release -j "$(nproc)"
if [[ ! -x build/release/app/rusqor ]]; then
  echo "run: the program is not built yet in this version; the libraries and tests are." >&2
  exit 0
fi
exec bash scripts/stage-demo.sh "$@" build/release/app/rusqor run/demo
