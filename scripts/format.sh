#!/usr/bin/env bash
# Reformats the tree's C and C++ sources with .clang-format, in place.
#
#   scripts/format.sh            reformat every source file git knows
#   scripts/format.sh --check    change nothing; list the files that differ and fail when any do
#   scripts/format.sh [--check] FILE...   only these files
set -euo pipefail
cd "$(dirname "$0")/.."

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
  mapfile -d '' files < <(git ls-files -z -- '*.c' '*.cpp' '*.h' ':!tests/data/**')
fi

if ((check == 0)); then
  printf '%s\0' "${files[@]}" | xargs -0 -r -n 50 clang-format -i --style=file
  exit 0
fi

differ=0
for file in "${files[@]}"; do
  if ! clang-format --style=file --dry-run -Werror "$file" >/dev/null 2>&1; then
    echo "$file"
    differ=1
  fi
done
if ((differ)); then
  echo "format: the files above differ from .clang-format; run bash scripts/format.sh" >&2
fi
exit "$differ"
