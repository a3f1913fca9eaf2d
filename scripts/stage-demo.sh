#!/usr/bin/env bash
# Copies the built program, its valuation library and the demo course into a folder, speaks
# the course's words with espeak-ng (coded to SF6 and labelled by phoneme with speak_words),
# writes the sound base with the program's own writer, and runs the program there.
# Usage: stage-demo.sh [--no-run] [--login] [--no-intro] <program> <folder>
# --login turns the course's login on: the program then asks for a user (or a new one) first.
# --no-intro leaves the intro screen out; otherwise a short intro video and its sound are made
# with GStreamer's test source and espeak-ng.
# Everything else the course needs from the build (scripts/demo-targets.sh) is taken from the
# program's build tree (<build>/app/rusqor): <build>/demo/speak_words, make_sound_base and
# make_about, and <build>/app/Valuation/valuation.so. $RUSQOR_SOUND_BASE_TOOL and
# $RUSQOR_SPEAK_WORDS_TOOL may name the first two elsewhere.
set -euo pipefail
run=1
login=0
intro=1
while [[ ${1:-} == --* ]]; do
  case $1 in
    --no-run) run=0 ;;
    --login) login=1 ;;
    --no-intro) intro=0 ;;
    *) echo "stage-demo: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
if (($# != 2)); then
  echo "usage: $0 [--no-run] [--login] [--no-intro] <program> <folder>" >&2
  exit 2
fi
program=$1
folder=$2
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/demo-targets.sh"
[[ -x "$program" ]] || { echo "stage-demo: no program at $program" >&2; exit 1; }
build="$(cd "$(dirname "$program")/.." && pwd)"
# The file of every target the course needs, from the program's build tree.
declare -A built
for target in "${demo_targets[@]}"; do built[$target]=$(demo_target_file "$build" "$target"); done
built[rusqor]=$program
built[speak_words]=${RUSQOR_SPEAK_WORDS_TOOL:-${built[speak_words]}}
built[make_sound_base]=${RUSQOR_SOUND_BASE_TOOL:-${built[make_sound_base]}}
missing=()
for target in "${demo_targets[@]}"; do
  [[ -f "${built[$target]}" ]] || missing+=("${built[$target]}")
done
if ((${#missing[@]})); then
  echo "stage-demo: not built: ${missing[*]}" >&2
  echo "stage-demo: the demo course needs: cmake --build $build --target ${demo_targets[*]} (bash scripts/run.sh builds them)" >&2
  exit 1
fi
command -v espeak-ng >/dev/null || { echo "stage-demo: espeak-ng is not installed" >&2; exit 1; }

mkdir -p "$folder"
cp -R "$root/demo/." "$folder/"
rm -rf "$folder/tools" "$folder/CMakeLists.txt"
if ((intro)); then
  command -v gst-launch-1.0 >/dev/null || { echo "stage-demo: gst-launch-1.0 is not installed" >&2; exit 1; }
  gst-launch-1.0 -q videotestsrc pattern=ball background-color=0xff6a1b9a num-buffers=75 \
    ! video/x-raw,width=800,height=600,framerate=25/1 ! jpegenc ! avimux ! filesink location="$folder/Blanks/intro.avi"
  espeak-ng -v ru -s 130 -w "$folder/Blanks/intro.wav" -- "Добро пожаловать"
else
  sed -i 's|<var name="ShowAVI" value="[^"]*"/>|<var name="ShowAVI" value=""/>|' "$folder/rusqor.xml"
fi
if ((login)); then
  sed -i 's|<var name="UseLogIn" value="False"/>|<var name="UseLogIn" value="True"/>|' "$folder/rusqor.xml"
  grep -q '<var name="UseLogIn" value="True"/>' "$folder/rusqor.xml" || { echo "stage-demo: no login option" >&2; exit 1; }
fi
mkdir -p "$folder/Wav"
while IFS='|' read -r name _ _ _ file; do
  [[ -z "$name" || "$name" == \#* || "$file" != *.wav ]] && continue
  espeak-ng -v ru -s 130 -w "$folder/Wav/$file" -- "$name"
done <"$root/demo/words.txt"
"${built[speak_words]}" "$root/demo/words.txt" "$folder/Wav"
"${built[make_sound_base]}" "$root/demo/words.txt" "$folder/Wav" "$folder/demo.sbf"
# The sound that the popup of Lesson 1's words page plays with "#_playsnd=": a WAV file of its
# own, which the media player takes as it is (the sound base's SF6 files are the view's).
espeak-ng -v ru -s 130 -w "$folder/Wav/dom.wav" -- "дом"
# The about page's text.
"${built[make_about]}" "$root/demo/about.txt" "$folder/Blanks/about.abt"
rm -f "$folder/about.txt"

# The program reads its options from its own path with ".xml", so it must be called rusqor here.
install -m 0755 "$program" "$folder/rusqor"
mkdir -p "$folder/Valuation"
install -m 0644 "${built[valuation]}" "$folder/Valuation/valuation.so"
if ((run)); then
  cd "$folder"
  exec ./rusqor
fi
