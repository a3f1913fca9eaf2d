#!/usr/bin/env bash
# How soon a learner hears a word and sees its picture after clicking it, measured from outside in
# the real windows under Xvfb on the demo course's phonetics page (bench/click_latency/
# click_probe.cpp does the clicking and timing):
#  - click -> first audio bytes: the program's audio sink is a filesink writing unbuffered, in real
#    time, into a named pipe that the probe reads;
#  - click -> new model picture visible: the picture's pixels, woken by the DAMAGE extension;
#  - click -> the program's first console line for the word (RUSQOR_CONSOLE_LOG, 1 ms ticks on
#    the same monotonic clock), which splits the time to sound into the way to the command and the
#    command's own work;
#  - end of recording -> marks drawn: the capture source is teed into a second named pipe, whose
#    last bytes are the end of the recording;
#  - the first click after start-up, each run in a fresh program with fresh caches.
# Usage: bench/click_latency.sh <program> [clicks] [recordings] [first-click runs]
#   (defaults 150, 20, 7; build the program and the demo's tools first, as for scripts/run.sh)
set -euo pipefail
if [[ -z "${RUSQOR_BENCH_DISPLAY:-}" ]]; then
  RUSQOR_BENCH_DISPLAY=1 exec xvfb-run -a -n $((200 + RANDOM % 700)) -s "-noreset -screen 0 1280x1024x24" bash "$0" "$@"
fi
(($# >= 1)) || { echo "usage: $0 <program> [clicks] [recordings] [first-click runs]" >&2; exit 2; }
program=$(realpath "$1")
clicks=${2:-150}
recordings=${3:-20}
first_runs=${4:-7}
root="$(cd "$(dirname "$0")/.." && pwd)"
work=$(mktemp -d "${TMPDIR:-/tmp}/rusqor_click_XXXXXX")
pid=""
cleanup() {
  if [[ -n "$pid" ]]; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" TMPDIR="$work/tmp"
mkdir -p "$TMPDIR"

bash "$root/scripts/stage-demo.sh" --no-run --no-intro "$program" "$work/course" >/dev/null
# The course opens on the phonetics page instead of the introduction.
sed -i "s|onload=\"Go('Introduction')\"|onload=\"Cmd('#_text=Phonetics')\"|" "$work/course/Top/orv_top.htm"
grep -q "Cmd('#_text=Phonetics')" "$work/course/Top/orv_top.htm" || { echo "the demo's top page changed" >&2; exit 1; }
# shellcheck disable=SC2046
c++ -std=c++20 -O2 -o "$work/click_probe" "$root/bench/click_latency/click_probe.cpp" $(pkg-config --cflags --libs x11 xtst xdamage) -pthread

mkfifo "$work/sound.fifo" "$work/record.fifo"
export RUSQOR_AUDIO_SINK="filesink location=$work/sound.fifo buffer-mode=unbuffered sync=true"
# 2.5 ms buffers at 44.1 kHz: the end of a recording is known to that much. The description is a
# whole element with one free output (the identity's), as the program asks of a source.
export RUSQOR_AUDIO_SOURCE="audiotestsrc is-live=true samplesperbuffer=110 ! tee name=taken taken. ! queue ! filesink location=$work/record.fifo buffer-mode=unbuffered taken. ! identity"
title="Rusqor demo course"

start_program() {
  export XDG_CACHE_HOME="$work/cache.$RANDOM$RANDOM" RUSQOR_CONSOLE_LOG="$work/console.$RANDOM.log"
  : >"$RUSQOR_CONSOLE_LOG"
  (cd "$work/course" && exec ./rusqor) >"$work/program.log" 2>&1 &
  pid=$!
}
stop_program() {
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=""
  rm -rf "$XDG_CACHE_HOME"
}

echo "clicks on the words: $clicks, recordings: $recordings"
start_program
"$work/click_probe" run "$title" "$work/sound.fifo" "$work/record.fifo" "$RUSQOR_CONSOLE_LOG" "$clicks" "$recordings" \
  >"$work/run.txt" || { cat "$work/run.txt" "$work/program.log" >&2; exit 1; }
stop_program
if [[ -n "${CLICK_LATENCY_DETAILS:-}" ]]; then cat "$work/run.txt"; else sed -n '/^$/,$p' "$work/run.txt"; fi

# The first click after start-up: fresh caches (the GStreamer registry among them) each time.
audio=()
picture=()
console=()
for ((i = 0; i < first_runs; ++i)); do
  start_program
  read -r _ a p c _ < <("$work/click_probe" first "$title" "$work/sound.fifo" "$RUSQOR_CONSOLE_LOG") ||
    { cat "$work/program.log" >&2; exit 1; }
  stop_program
  audio+=("$a") picture+=("$p") console+=("$c")
done
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
echo "first click after start-up, cold caches ($first_runs runs):"
echo "  click -> first console line: ${console[*]} ms (median $(printf '%s\n' "${console[@]}" | median))"
echo "  click -> first audio bytes:  ${audio[*]} ms (median $(printf '%s\n' "${audio[@]}" | median))"
echo "  click -> picture visible:    ${picture[*]} ms (median $(printf '%s\n' "${picture[@]}" | median))"
