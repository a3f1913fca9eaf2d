#!/usr/bin/env bash
# Copies the built program and the demo course into a folder, speaks the course's words into
# WAV files with espeak-ng, writes the sound base with the program's own writer, and runs the
# program there.
# Usage: stage-demo.sh [--no-run] <program> <folder>
# The sound-base tool is taken from $RUSQOR_SOUND_BASE_TOOL, else from the program's build tree
# (<build>/demo/make_sound_base beside <build>/app/rusqor).
set -euo pipefail
run=1
if [[ ${1:-} == --no-run ]]; then
  run=0
  shift
fi
if (($# != 2)); then
  echo "usage: $0 [--no-run] <program> <folder>" >&2
  exit 2
fi
program=$1
folder=$2
root="$(cd "$(dirname "$0")/.." && pwd)"
[[ -x "$program" ]] || { echo "stage-demo: no program at $program" >&2; exit 1; }
tool=${RUSQOR_SOUND_BASE_TOOL:-"$(cd "$(dirname "$program")/.." && pwd)/demo/make_sound_base"}
[[ -x "$tool" ]] || { echo "stage-demo: no sound-base tool at $tool" >&2; exit 1; }
command -v espeak-ng >/dev/null || { echo "stage-demo: espeak-ng is not installed" >&2; exit 1; }

mkdir -p "$folder"
cp -R "$root/demo/." "$folder/"
rm -rf "$folder/tools" "$folder/CMakeLists.txt"
mkdir -p "$folder/Wav"
while IFS='|' read -r name _ _ _ file; do
  [[ -z "$name" || "$name" == \#* ]] && continue
  espeak-ng -v ru -s 130 -w "$folder/Wav/$file" -- "$name"
done <"$root/demo/words.txt"
"$tool" "$root/demo/words.txt" "$folder/Wav" "$folder/demo.sbf"
# The about page's text, written by the tool built beside the sound-base tool.
about_tool="$(dirname "$tool")/make_about"
[[ -x "$about_tool" ]] || { echo "stage-demo: no about tool at $about_tool" >&2; exit 1; }
"$about_tool" "$root/demo/about.txt" "$folder/Blanks/about.abt"
rm -f "$folder/about.txt"

# The program reads its options from its own path with ".xml", so it must be called rusqor here.
install -m 0755 "$program" "$folder/rusqor"
if ((run)); then
  cd "$folder"
  exec ./rusqor
fi
