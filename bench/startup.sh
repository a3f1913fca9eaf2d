#!/usr/bin/env bash
# Start-up time and memory of the program on the demo course, under Xvfb.
#  - Time from start until the top page shows (its background colour appears in the top pane),
#    beside a minimal WebKitGTK program that shows the same page in a window of the same size,
#    each started afresh (new cache folder) several times; min and median are reported.
#  - Proportional set size (PSS) of the program's whole process tree (the program and its web
#    processes) once all three panes show their pages, measured a few times: PSS moves with what
#    else on the machine maps the same libraries.
#  - With a second program (another build, for example the one before a change), both run on the
#    same course in turns, so that a machine busy with other work weighs on both alike.
# Usage: bench/startup.sh <program> <xdrive> [runs] [other program]   (release builds)
set -euo pipefail
if [[ -z "${RUSQOR_BENCH_DISPLAY:-}" ]]; then
  RUSQOR_BENCH_DISPLAY=1 exec xvfb-run -a -n $((200 + RANDOM % 700)) -s "-noreset -screen 0 1280x1024x24" bash "$0" "$@"
fi
(($# >= 2 && $# <= 4)) || { echo "usage: $0 <program> <xdrive> [runs] [other program]" >&2; exit 2; }
program=$(realpath "$1")
xdrive=$(realpath "$2")
runs=${3:-7}
other=""
if (($# == 4)); then
  other=$(realpath "$4")
  [[ -x "$other" ]] || { echo "startup: no program at $4" >&2; exit 2; }
fi
memory_runs=3
root="$(cd "$(dirname "$0")/.." && pwd)"
work=$(mktemp -d "${TMPDIR:-/tmp}/rusqor_bench_XXXXXX")
trap 'rm -rf "$work"' EXIT
# Settings, web data (WebKit keeps it under the program's name in the data folder) and temp files
# in the work folder, removed at the end: nothing is left in the user's folders.
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
export TMPDIR="$work/tmp"
mkdir -p "$TMPDIR"

# The intro would cover the window whose first page is timed.
bash "$root/scripts/stage-demo.sh" --no-run --no-intro "$program" "$work/course" >/dev/null
# The other program runs on a copy of the course: the program reads its options beside itself.
courses=("$work/course")
names=("program")
if [[ -n "$other" ]]; then
  cp -R "$work/course" "$work/course.other"
  install -m 0755 "$other" "$work/course.other/rusqor"
  courses+=("$work/course.other")
  names+=("other program")
fi
# shellcheck disable=SC2046
cc -O2 -o "$work/minimal_webkit" "$root/bench/startup/minimal_webkit.c" $(pkg-config --cflags --libs gtk+-3.0 webkit2gtk-4.1)
top_url="file://$work/course/Top/orv_top.htm"
top_colour=1F3A68
title="Rusqor demo course"

now_ms() { date +%s%3N; }

# Starts a command, waits until the window's point shows the colour; prints the milliseconds
# from the start. The command is ended afterwards.
time_to_colour() {
  local title=$1 dx=$2 dy=$3 colour=$4
  shift 4
  export XDG_CACHE_HOME="$work/cache.$RANDOM$RANDOM"
  local start shown pid
  start=$(now_ms)
  "$@" >/dev/null 2>&1 &
  pid=$!
  shown=$("$xdrive" watch "$title" "$dx" "$dy" "$colour" 60) || { kill "$pid"; return 1; }
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  rm -rf "$XDG_CACHE_HOME"
  echo $((shown - start))
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
minimum() { sort -n | head -1; }
# "<values> ms (min <m>, median <m>)" of the values given.
summary() {
  printf '%s ms (min %s, median %s)' "$*" "$(printf '%s\n' "$@" | minimum)" "$(printf '%s\n' "$@" | median)"
}

declare -a program_times
for ((k = 0; k < ${#courses[@]}; ++k)); do program_times[k]=""; done
minimal_times=()
plain_times=()
for ((i = 0; i < runs; ++i)); do
  for ((k = 0; k < ${#courses[@]}; ++k)); do
    program_times[k]+=" $(cd "${courses[k]}" && time_to_colour "$title" 780 80 "$top_colour" ./rusqor)"
  done
  minimal_times+=("$(time_to_colour "Minimal WebKitGTK" 780 80 "$top_colour" "$work/minimal_webkit" "$top_url")")
  plain_times+=("$(time_to_colour "Minimal WebKitGTK" 780 80 "$top_colour" "$work/minimal_webkit" "$top_url" no-acceleration)")
done
minimal_median=$(printf '%s\n' "${minimal_times[@]}" | median)
plain_median=$(printf '%s\n' "${plain_times[@]}" | median)
for ((k = 0; k < ${#courses[@]}; ++k)); do
  # shellcheck disable=SC2086
  printf 'start to top page, %-14s (three panes): %s\n' "${names[k]}" "$(summary ${program_times[k]})"
done
echo "start to top page, minimal WebKit, defaults:       $(summary "${minimal_times[@]}")"
echo "start to top page, minimal WebKit, no GPU path:    $(summary "${plain_times[@]}")"
for ((k = 0; k < ${#courses[@]}; ++k)); do
  # shellcheck disable=SC2086
  median_k=$(printf '%s\n' ${program_times[k]} | median)
  awk -v p="$median_k" -v m="$minimal_median" -v n="$plain_median" -v name="${names[k]}" 'BEGIN {
    printf "ratio %s / minimal: %.2f against defaults, %.2f against no GPU path (target: 1.00 or less)\n", name, p / m, p / n }'
done

# Memory with all three panes shown.
tree_pss_kb() {
  local pids=("$1") i=0 total=0 child pss
  while ((i < ${#pids[@]})); do
    for child in $(pgrep -P "${pids[$i]}" || true); do pids+=("$child"); done
    i=$((i + 1))
  done
  for i in "${pids[@]}"; do
    pss=$(awk '/^Pss:/ { print $2 }' "/proc/$i/smaps_rollup" 2>/dev/null || echo 0)
    total=$((total + ${pss:-0}))
  done
  echo "$total ${#pids[@]}"
}

# Prints "<MB> <processes>" of the program of the course folder once its three panes show.
program_pss() {
  export XDG_CACHE_HOME="$work/cache.memory$RANDOM"
  (cd "$1" && exec ./rusqor) >/dev/null 2>&1 &
  local pid=$!
  "$xdrive" watch "$title" 110 570 E3ECD9 60 >/dev/null
  "$xdrive" watch "$title" 780 570 FFFBEA 60 >/dev/null
  sleep 2
  local pss processes
  read -r pss processes < <(tree_pss_kb "$pid")
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  rm -rf "$XDG_CACHE_HOME"
  awk -v k="$pss" -v n="$processes" 'BEGIN { printf "%.1f %d\n", k / 1024, n }'
}

declare -a memory
for ((k = 0; k < ${#courses[@]}; ++k)); do memory[k]=""; done
for ((i = 0; i < memory_runs; ++i)); do
  for ((k = 0; k < ${#courses[@]}; ++k)); do
    read -r mb processes < <(program_pss "${courses[k]}")
    memory[k]+=" $mb"
  done
done
for ((k = 0; k < ${#courses[@]}; ++k)); do
  # shellcheck disable=SC2086
  printf 'PSS of the process tree with three panes, %s: %s MB (median %s MB) in %d processes (target: under 200 MB)\n' \
    "${names[k]}" "${memory[k]# }" "$(printf '%s\n' ${memory[k]} | median)" "$processes"
done

export XDG_CACHE_HOME="$work/cache.minimal"
"$work/minimal_webkit" "$top_url" >/dev/null 2>&1 &
pid=$!
"$xdrive" watch "Minimal WebKitGTK" 780 80 "$top_colour" 60 >/dev/null
sleep 2
read -r pss processes < <(tree_pss_kb "$pid")
kill "$pid"
wait "$pid" 2>/dev/null || true
awk -v k="$pss" -v n="$processes" 'BEGIN { printf "PSS of the minimal WebKit program, one page: %.1f MB in %d processes\n", k / 1024, n }'
