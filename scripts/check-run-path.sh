#!/usr/bin/env bash
# The README's run path as a new user takes it on a clean checkout: scripts/run.sh builds what
# the demo course needs and nothing more, and stages it; then, on a virtual display, run.sh
# starts the program on the course, the top page shows, the window is closed through its frame,
# and the program ends with exit status 0. Only after run.sh's own build is the test tool that
# plays the user (xdrive) built, so that run.sh's build is shown to be enough. CI runs this before
# scripts/test.sh, which builds the rest.
# Usage: check-run-path.sh
set -euo pipefail
cd -P "$(dirname "$0")/.."
root=$PWD

if [[ -z "${RUSQOR_RUN_PATH_DISPLAY:-}" ]]; then
  # The program's settings, caches, web data and temp files, and the media caches of staging, in
  # a folder of this check, removed at its end (the temp files only from the program's start, as
  # xvfb-run keeps its own in $TMPDIR until after the end).
  work=$(mktemp -d "${TMPDIR:-/tmp}/rusqor_run_path_XXXXXX")
  trap 'rm -rf "$work"' EXIT
  export XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
  mkdir -p "$XDG_CACHE_HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"
  started=$(date +%s)
  bash scripts/run.sh --no-run
  echo "check-run-path: run.sh built and staged the demo course in $(($(date +%s) - started)) s"
  # Again through a link to the clone and from another folder: nothing is built again, as the
  # build tree knows the clone by its real path.
  ln -s "$root" "$work/clone"
  again=$(cd / && bash "$work/clone/scripts/run.sh" --no-run 2>&1) || { echo "$again" >&2; exit 1; }
  if ! grep -q "ninja: no work to do" <<<"$again"; then
    echo "$again" >&2
    echo "check-run-path: run.sh built again when started through a link to the clone" >&2
    exit 1
  fi
  cmake --build build/release --target xdrive
  trap - EXIT
  # The display resets when its last client leaves unless told not to, and refuses whoever
  # connects meanwhile.
  RUSQOR_RUN_PATH_DISPLAY=1 RUSQOR_RUN_PATH_WORK=$work RUSQOR_RUN_PATH_STARTED=$started \
    exec xvfb-run -a -n $((200 + RANDOM % 700)) -s "-noreset -screen 0 1280x1024x24" bash "$0" "$@"
fi

# The helpers of the end-to-end tests: waiting for windows and colours, the program's end.
source "$root/tests/e2e/lib/common.bash"
work=$RUSQOR_RUN_PATH_WORK
pid=""
trap e2e_cleanup EXIT
xdrive="$root/build/release/tests/xdrive"
[[ -x "$xdrive" ]] || e2e_fail "no xdrive at $xdrive"
export TMPDIR="$work/tmp"
mkdir -p "$TMPDIR"
export RUSQOR_CONSOLE_LOG="$work/console.log"
# No sound card here: sounds play into a sink that keeps real time.
export RUSQOR_AUDIO_SINK="fakesink sync=true"
: >"$RUSQOR_CONSOLE_LOG"

# The README's command itself: it finds everything built and starts the program in run/demo,
# intro first.
bash scripts/run.sh >"$work/program.log" 2>&1 &
pid=$!
e2e_find_window "Rusqor demo course" 120
# The top pane's colour, once the intro has ended.
e2e_wait_colour $((win_x + win_w - 20)) $((win_y + 80)) 1F3A68 "the top page" 60
e2e_pass "the program shows the demo course's top page"

"$xdrive" close "$win_id"
e2e_wait_exit 30
((exit_code == 0)) || e2e_fail "the program ended with code $exit_code after its window was closed"
e2e_pass "closing the window ends the program with exit status 0"
echo "check-run-path: $(($(date +%s) - RUSQOR_RUN_PATH_STARTED)) s in all"
