# Shared steps of the end-to-end scripts: a private virtual display, a private home for the
# program's settings and caches, the demo course staged, and the program driven from outside.
# Sourced by a script that was called as: <script> <program> <source dir>.

# Runs the calling script again under a virtual display of its own, unless it runs under one
# already. xvfb-run starts the script once the display takes connections; the server runs with
# -noreset, since it would reset when its last client leaves and refuse clients meanwhile.
e2e_under_xvfb() {
  if [[ -z "${RUSQOR_E2E_DISPLAY:-}" ]]; then
    RUSQOR_E2E_DISPLAY=1 exec xvfb-run -a -n $((200 + RANDOM % 700)) -s "-noreset -screen 0 1280x1024x24" bash "$0" "$@"
  fi
}

e2e_begin() {
  if (($# != 2)); then
    echo "usage: $0 <program> <source dir>" >&2
    exit 2
  fi
  program=$(realpath "$1")
  source_dir=$(realpath "$2")
  xdrive=${RUSQOR_XDRIVE:-"$(dirname "$program")/../tests/xdrive"}
  export RUSQOR_SOUND_BASE_TOOL=${RUSQOR_SOUND_BASE_TOOL:-"$(dirname "$program")/../demo/make_sound_base"}
  [[ -x "$xdrive" ]] || e2e_fail "no xdrive at $xdrive"

  work=$(mktemp -d "${TMPDIR:-/tmp}/rusqor_e2e_XXXXXX")
  trap e2e_cleanup EXIT
  export XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" TMPDIR="$work/tmp"
  mkdir -p "$XDG_CACHE_HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$TMPDIR"
  export RUSQOR_CONSOLE_LOG="$work/console.log"
  # No sound card here: sounds play into a fake sink that keeps real time, recordings come from
  # a test tone.
  export RUSQOR_AUDIO_SINK="fakesink sync=true" RUSQOR_AUDIO_SOURCE="audiotestsrc is-live=true"
  : >"$RUSQOR_CONSOLE_LOG"
  course="$work/course"
  # A script may set e2e_stage_options (stage-demo.sh's options, empty for none) before it calls
  # e2e_begin; the intro screen, which covers the screen for a while, is left out unless a script
  # asks for it.
  # shellcheck disable=SC2086
  bash "$source_dir/scripts/stage-demo.sh" --no-run ${e2e_stage_options---no-intro} "$program" "$course" >/dev/null
  pid=""
}

e2e_cleanup() {
  if [[ -n "${pid:-}" ]] && kill -0 "$pid" 2>/dev/null; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  # A lock holder of e2e_hold_lock, stopped, would outlive a test that failed while it held.
  if [[ -n "${holder:-}" ]]; then kill -KILL "$holder" 2>/dev/null || true; fi
  if [[ -n "${E2E_KEEP:-}" ]]; then
    echo "e2e: files kept in $work" >&2
  else
    # WebKit's helper processes may still be writing their last files into the data folder for
    # a moment after the program ended; the removal is tried again until they are done.
    timeout 10 bash -c 'until rm -rf "$0" 2>/dev/null; do sleep 0.1; done' "$work" || rm -rf "$work" || true
  fi
}

e2e_fail() {
  echo "FAIL: $*" >&2
  if [[ -n "${work:-}" && -s "${work}/console.log" ]]; then
    echo "--- console:" >&2
    cat "$work/console.log" >&2
  fi
  if [[ -n "${work:-}" && -f "${work}/program.log" ]]; then
    echo "--- program output:" >&2
    tail -n 40 "$work/program.log" >&2
  fi
  exit 1
}

e2e_pass() { echo "ok: $*"; }

# Starts the staged program in its folder; its output goes to program.log.
e2e_start() {
  (cd "$course" && exec ./rusqor) >"$work/program.log" 2>&1 &
  pid=$!
}

# Sets win_id, win_x, win_y, win_w, win_h from the program's main window.
e2e_find_window() {
  local found
  found=$("$xdrive" find "$1" "${2:-30}") || e2e_fail "the window \"$1\" did not appear"
  read -r win_id win_x win_y win_w win_h <<<"$found"
}

# Saves the whole screen as a PNG file.
e2e_screenshot() { xwd -root -silent | convert xwd:- "png:$1"; }

# The colour (RRGGBB) of a screen point in a screenshot.
e2e_pixel() { convert "$1" -format "%[hex:p{$2,$3}]" info: | cut -c1-6; }

# Waits until the screen point shows the colour (or one of "RRGGBB,RRGGBB,...", each one colour
# or a range "RRGGBB-RRGGBB" of each channel); fails after the time-out (seconds), or as soon as
# the program ends. Sets seen to the colour last seen.
e2e_wait_colour() {
  local x=$1 y=$2 colour=$3 what=$4 seconds=${5:-30} waiter
  "$xdrive" colour "$x" "$y" "$colour" "$seconds" >"$work/seen" 2>/dev/null &
  waiter=$!
  e2e_await "$waiter" "the program ended while waiting for $what"
  seen=$(<"$work/seen")
  ((e2e_status == 0)) || e2e_fail "$what: expected colour $colour at $x,$y, saw $seen"
}

# Waits for the background job to end, failing at once if the program ends before it; sets
# e2e_status to the job's exit status.
e2e_await() {
  local job=$1 why=$2 ended
  e2e_status=0
  if [[ -n "${pid:-}" ]]; then
    wait -n -p ended "$job" "$pid" || e2e_status=$?
    if [[ "$ended" == "$pid" ]]; then
      kill "$job" 2>/dev/null || true
      pid=""
      e2e_fail "$why"
    fi
  else
    wait "$job" || e2e_status=$?
  fi
}

# Tries a step until the screen point shows the colour (or one of "RRGGBB,RRGGBB,..."): the
# step runs, then the colour is waited for a short while; fails after the time-out (seconds).
# For a page that takes a step only once it has loaded, and shows no sign of having loaded.
e2e_retry_until_colour() {
  local x=$1 y=$2 colour=$3 what=$4 seconds=$5 deadline waiter
  shift 5
  deadline=$((SECONDS + seconds))
  while :; do
    "$@"
    "$xdrive" colour "$x" "$y" "$colour" 1 >"$work/seen" 2>/dev/null &
    waiter=$!
    e2e_await "$waiter" "the program ended while waiting for $what"
    seen=$(<"$work/seen")
    ((e2e_status == 0)) && return 0
    ((SECONDS <= deadline)) || e2e_fail "$what: expected colour $colour at $x,$y, saw $seen"
  done
}

# Waits until a line of the console log matches the extended regular expression; fails after the
# time-out (seconds). The log is followed as it grows (tail -F is woken by the file's changes),
# from its first line.
e2e_wait_log() {
  local pattern=$1 what=$2 seconds=${3:-15} waiter
  (
    exec 3< <(exec timeout "$seconds" tail -n +1 -F "$RUSQOR_CONSOLE_LOG" 2>/dev/null)
    follower=$!
    status=0
    grep -m1 -q -E -- "$pattern" <&3 || status=$?
    kill "$follower" 2>/dev/null || true
    exit "$status"
  ) </dev/null >/dev/null 2>&1 &
  waiter=$!
  e2e_await "$waiter" "the program ended while waiting for $what"
  ((e2e_status == 0)) || e2e_fail "$what"
}

# Waits until the file $1 holds a line (tail -F is woken by its changes, and follows the name to a
# file put in its place); fails after the time-out (seconds).
e2e_wait_file() {
  local file=$1 what=$2 seconds=${3:-15} waiter
  (
    exec 3< <(exec timeout "$seconds" tail -n +1 -F "$file" 2>/dev/null)
    follower=$!
    status=0
    grep -m1 -q '' <&3 || status=$?
    kill "$follower" 2>/dev/null || true
    exit "$status"
  ) </dev/null >/dev/null 2>&1 &
  waiter=$!
  e2e_await "$waiter" "the program ended while waiting for $what"
  ((e2e_status == 0)) || e2e_fail "$what"
}

# Waits for the program to end; sets exit_code. Fails after the time-out (seconds).
e2e_wait_exit() {
  local seconds=${1:-20} deadline ended
  sleep "$seconds" &
  deadline=$!
  exit_code=0
  wait -n -p ended "$pid" "$deadline" || exit_code=$?
  [[ "$ended" == "$pid" ]] || e2e_fail "the program did not end"
  kill "$deadline" 2>/dev/null || true
  pid=""
}

# The learner's browser settings with pictures and animations off, as start-up finds them before it
# switches them on for its panes; every way the program ends must put them back.
e2e_pictures_off() {
  mkdir -p "$XDG_CONFIG_HOME/rusqor"
  printf '[Software\\Microsoft\\Internet Explorer\\Main]\r\nDisplay Inline Images=no\r\nPlay_Animations=no\r\n' \
    >"$XDG_CONFIG_HOME/rusqor/registry.ini"
}

# The value of a registry value of the program's store.
e2e_registry_value() {
  local file="$XDG_CONFIG_HOME/rusqor/registry.ini"
  [[ -f "$file" ]] || return 0
  grep -i "^$1=" "$file" | head -n 1 | cut -d= -f2- | tr -d '\r'
}

# Another copy of the program takes the lock of the data file $1 and stops with it (Ctrl+Z); its
# process is in `holder` until e2e_let_go ends it.
e2e_hold_lock() {
  mkfifo "$work/held"
  (
    exec 9>"$1.lock"
    flock -x 9
    echo held >"$work/held"
    kill -STOP "$BASHPID"
  ) &
  holder=$!
  read -r _ <"$work/held"
  rm -f "$work/held"
}
e2e_let_go() {
  kill -KILL "$holder"
  wait "$holder" 2>/dev/null || true
  holder=""
}

# Whether the process $1 waits for a lock that another holds (the system lists it as "-> FLOCK").
e2e_waits_for_lock() {
  awk -v pid="$1" '$2 == "->" && $3 == "FLOCK" && $6 == pid { found = 1 } END { exit !found }' /proc/locks
}
# Waits until the program waits for a lock; fails, naming the lock $1, when it never does.
e2e_await_lock_wait() {
  local _
  for _ in $(seq 300); do
    e2e_waits_for_lock "$pid" && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  e2e_fail "the program did not wait for $1"
}
