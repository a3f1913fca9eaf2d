#!/usr/bin/env bash
# Reformats the tree's C and C++ sources with .clang-format, in place.
#
#   scripts/format.sh            reformat every source file git knows
#   scripts/format.sh --check    change nothing; list the files that differ and fail when any do
#   scripts/format.sh [--check] FILE...   only these files
set -euo pipefail
cd -P "$(dirname "$0")/.."

check=0
if [[ "${1:-}" == "--check" ]]; then
  check=1
  shift
fi
if ! command -v clang-format >/dev/null; then
  echo "format: clang-format is missing (bash scripts/setup.sh installs it)" >&2
  exit 2
fi

if (($# > 0)); then
  files=("$@")
else
  mapfile -d '' listed < <(git ls-files -z -- '*.c' '*.cpp' '*.h' ':!tests/data/**')
  # A file deleted or moved away in the working tree is still listed until the change is committed.
  files=()
  for file in "${listed[@]}"; do
    if [[ -f "$file" ]]; then files+=("$file"); fi
  done
fi

if ((check == 0)); then
  printf '%s\0' "${files[@]}" | xargs -0 -r -n 50 clang-format -i --style=file
  exit 0
fi

# One clang-format per file, as many at a time as there are processors; each prints the name of
# a file that differs as one short line, so the names do not mix.
mapfile -t differ < <(printf '%s\0' "${files[@]}" | xargs -0 -r -n 1 -P "$(nproc)" \
  sh -c 'clang-format --style=file --dry-run -Werror "$1" >/dev/null 2>&1 || echo "$1"' format | sort)
if ((${#differ[@]} > 0)); then
  printf '%s\n' "${differ[@]}"
  echo "format: the files above differ from .clang-format; run bash scripts/format.sh" >&2
  exit 1
fi
