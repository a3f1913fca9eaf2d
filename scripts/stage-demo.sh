#!/usr/bin/env bash
# Copies the built program and the demo course into a folder and runs the program there.
# Usage: stage-demo.sh <program> <folder>
set -euo pipefail
if (($# != 2)); then
  echo "usage: $0 <program> <folder>" >&2
  exit 2
fi
program=$1
folder=$2
root="$(cd "$(dirname "$0")/.." && pwd)"
[[ -x "$program" ]] || { echo "stage-demo: no program at $program" >&2; exit 1; }
mkdir -p "$folder"
cp -R "$root/demo/." "$folder/"
# The program reads its options from its own path with ".xml", so it must be called rusqor here.
install -m 0755 "$program" "$folder/rusqor"
cd "$folder"
exec ./rusqor
