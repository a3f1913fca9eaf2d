#!/usr/bin/env bash
# Sets up the machine, builds the program and runs it on the bundled demo course.
# Usage: run.sh [--login] [--no-intro] [--no-run]
#   --login     the course asks for a user first
#   --no-intro  the course starts without its intro video
#   --no-run    builds and stages the course in run/demo without starting the program
set -euo pipefail
# The clone's own path, links resolved: every compile command holds the source path, so a clone
# reached once through a symbolic link and once not would otherwise be rebuilt whole each time.
cd -P "$(dirname "$0")/.."
# A mistyped option is refused before the set-up and the build, not after them.
for option in "$@"; do
  case $option in
    --login | --no-intro | --no-run) ;;
    *)
      echo "run.sh: unknown option $option" >&2
      echo "usage: run.sh [--login] [--no-intro] [--no-run]" >&2
      exit 2
      ;;
  esac
done
source scripts/demo-targets.sh
bash scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# Only what the demo course needs (scripts/demo-targets.sh). Tests, benchmarks and fuzz targets
# are built by scripts/test.sh.
if ! cmake --build build/release -j "$(nproc)" --target "${demo_targets[@]}"; then
  echo "run: the program could not be built (it needs GTK 3 and WebKitGTK 4.1: bash scripts/setup.sh)" >&2
  exit 1
fi
exec bash scripts/stage-demo.sh "$@" build/release/app/rusqor run/demo
