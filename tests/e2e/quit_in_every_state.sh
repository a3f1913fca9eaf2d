#!/usr/bin/env bash
# The signals that end the program end it in order in the states a learner leaves it in: the
# login form with a new user half typed, a recording under way, the marks popup open, a dictation
# half done (the signal sent twice at once), the console open, the program stopped (Ctrl+Z) when
# the signal comes and continued after it, and two copies at once, each signalled. Every time the
# exit status is 0, the browser settings are put back, the copy's working folder is gone, no
# process of the run (the browser panes' helpers) outlives it, and no user file was written.
# Usage: quit_in_every_state.sh <program> <source dir>
set -euo pipefail
source "$(dirname "$0")/lib/common.bash"
e2e_under_xvfb "$@"
source "$(dirname "$0")/lib/phonetics_page.bash"
e2e_begin "$@"

temp="$TMPDIR/rusqor-$(id -u)/Morvaneth/rusqor"
top_page="$course/Top/orv_top.htm"
cp "$top_page" "$work/orv_top.htm"

# The demo's login, on (True) or off (False).
use_login() {
  sed -i "s|<var name=\"UseLogIn\" value=\"[A-Za-z]*\"/>|<var name=\"UseLogIn\" value=\"$1\"/>|" "$course/rusqor.xml"
  grep -q "<var name=\"UseLogIn\" value=\"$1\"/>" "$course/rusqor.xml" || e2e_fail "the demo's login option changed"
}
# The course opens on this page of its own in place of the introduction.
open_on() {
  cp "$work/orv_top.htm" "$top_page"
  sed -i "s|onload=\"Go('Introduction')\"|onload=\"Cmd('#_text=$1')\"|" "$top_page"
  grep -q "Cmd('#_text=$1')" "$top_page" || e2e_fail "the demo's top page changed"
}
main_window() {
  e2e_find_window "Rusqor demo course"
  top_x=$((win_x + win_w - 20)) top_y=$((win_y + 80))
}
# The processes the program started (the browser panes' helpers); they are to end with it.
helpers_of() { pgrep -P "$1" | tr '\n' ' ' || true; }

# The states: each starts the program (pid) and brings it there.
new_user_half_typed() {
  use_login True
  e2e_start
  e2e_find_window "Login"
  local left=$((win_x + 60))
  e2e_wait_colour "$left" $((win_y + 98)) FFFFFF "the login view"
  "$xdrive" click $((win_x + 76)) $((win_y + 202)) # New user
  e2e_wait_colour "$left" $((win_y + 36)) FFFFFF "the new-user view"
  "$xdrive" click "$left" $((win_y + 36))
  "$xdrive" type "Ivan"
}
model_shown() {
  e2e_open_phonetics_page
  e2e_wait_colour "$((model_x + 200))" "$((model_y + 50))" FFFFFF "the empty model picture"
  e2e_retry_until_colour $((model_x + 395)) $((model_y + 50)) 000000 "the model picture" 30 \
    "$xdrive" click "$word_x" "$word_y"
}
recording() {
  model_shown
  "$xdrive" click "$record_x" "$bar_y"
  e2e_wait_log "Test: StartRecord" "the recording's start"
}
marks_open() {
  model_shown
  "$xdrive" click "$record_x" "$bar_y"
  e2e_wait_log "Test: StopRecord" "the recording's end" 30
  "$xdrive" click "$marks_x" "$bar_y"
  e2e_find_window "CommonMark" 20
}
dictation_half_done() {
  open_on Dictation
  e2e_start
  main_window
  # The page's mark at 250,68 and its "Next word" button in the bar (see dictation.sh).
  local main_left=$((win_x + 224)) main_top=$((win_y + 90))
  local mark_x=$((main_left + 263)) mark_y=$((main_top + 81))
  e2e_wait_colour "$mark_x" "$mark_y" EEF4FF "the dictation page without a mark"
  e2e_retry_until_colour "$mark_x" "$mark_y" 9AA4B4 "the drawn word's neutral mark" 30 \
    "$xdrive" click $((main_left + 45)) $((main_top + 14))
}
console_open() {
  e2e_start
  main_window
  e2e_wait_colour "$top_x" "$top_y" 1F3A68 "the top page"
  "$xdrive" click "$top_x" "$top_y"
  "$xdrive" key ctrl+alt+c
  e2e_find_window "Console" 15
}

# Sends the signals in turn, at once.
send() {
  local signal
  for signal in ${1//,/ }; do kill -s "$signal" "$2"; done
}

# Ends with the browser settings put back, no working folder and no user file left.
expect_tidy() {
  [[ "$(e2e_registry_value 'Display Inline Images')" == no ]] || e2e_fail "$1: the picture setting was not put back"
  [[ "$(e2e_registry_value 'Play_Animations')" == no ]] || e2e_fail "$1: the animation setting was not put back"
  local left
  left=$(find "$temp" -name 'run-*' -o -name 'Users.dat' -o -name '*.part')
  [[ -z "$left" ]] || e2e_fail "$1: left behind: $left"
}
# Waits for each helper to end; they go when the program's connection to them closes.
expect_helpers_gone() {
  local helper
  for helper in $2; do
    timeout 20 tail --pid="$helper" -f /dev/null || e2e_fail "$1: the helper $helper ($(cat "/proc/$helper/comm")) outlived the program"
  done
}

for case in "new_user_half_typed TERM" "recording HUP" "marks_open QUIT" "dictation_half_done TERM,TERM" \
  "console_open INT" "model_shown STOP,TERM,CONT"; do
  read -r state signals <<<"$case"
  use_login False
  cp "$work/orv_top.htm" "$top_page"
  e2e_pictures_off
  : >"$RUSQOR_CONSOLE_LOG"
  "$state"
  helpers=$(helpers_of "$pid")
  send "$signals" "$pid"
  e2e_wait_exit 30
  ((exit_code == 0)) || e2e_fail "$state: $signals ended the program with code $exit_code"
  expect_tidy "$state"
  expect_helpers_gone "$state" "$helpers"
  e2e_pass "$signals in the state $state ends the program in order"
done

# Two copies at once, each signalled: neither keeps the other's settings from being put back.
use_login False
cp "$work/orv_top.htm" "$top_page"
e2e_pictures_off
e2e_start
first=$pid
main_window
e2e_wait_colour "$top_x" "$top_y" 1F3A68 "the first copy's top page"
(cd "$course" && exec ./rusqor) >"$work/second.log" 2>&1 &
second=$!
trap 'kill "$first" "$second" 2>/dev/null || true; e2e_cleanup' EXIT
# The second copy has its own working folder once its start is past the settings.
for _ in $(seq 300); do
  [[ -n "$(find "$temp" -maxdepth 1 -name "run-$second-*")" ]] && break
  kill -0 "$second" 2>/dev/null || e2e_fail "two copies: the second copy ended at its start"
  sleep 0.1
done
[[ -n "$(find "$temp" -maxdepth 1 -name "run-$second-*")" ]] || e2e_fail "two copies: the second copy made no working folder"
helpers="$(helpers_of "$first") $(helpers_of "$second")"
kill -INT "$first"
pid=$first
e2e_wait_exit 30
((exit_code == 0)) || e2e_fail "two copies: SIGINT ended the first with code $exit_code"
kill -QUIT "$second"
pid=$second
e2e_wait_exit 30
((exit_code == 0)) || e2e_fail "two copies: SIGQUIT ended the second with code $exit_code"
expect_tidy "two copies"
expect_helpers_gone "two copies" "$helpers"
e2e_pass "two copies, each signalled, end in order"
