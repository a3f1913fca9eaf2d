#!/usr/bin/env bash
# SIGTERM ends the program while one of its writes waits for a file lock that another copy holds
# and does not let go (stopped by Ctrl+Z): the settings file at the start and at the end, the
# user file while a new user registers. Each time the program ends at once with exit status 0,
# leaves the file as it was, and names the write that gave up: on the console once it is there,
# before that on the standard error. A start that gave up switching the pictures on has nothing
# to put back, so it neither waits for the lock a second time nor says it could not.
# Usage: quit_while_write_waits.sh <program> <source dir>
set -euo pipefail
source "$(dirname "$0")/lib/common.bash"
e2e_under_xvfb "$@"
e2e_begin "$@"

registry="$XDG_CONFIG_HOME/rusqor/registry.ini"
temp="$TMPDIR/rusqor-$(id -u)/Morvaneth/rusqor"
users="$temp/Users.dat"

# The demo's login, on (True) or off (False).
use_login() {
  sed -i "s|<var name=\"UseLogIn\" value=\"[A-Za-z]*\"/>|<var name=\"UseLogIn\" value=\"$1\"/>|" "$course/rusqor.xml"
  grep -q "<var name=\"UseLogIn\" value=\"$1\"/>" "$course/rusqor.xml" || e2e_fail "the demo's login option changed"
}
login_view() {
  e2e_find_window "Login"
  left=$((win_x + 60))
  e2e_wait_colour "$left" $((win_y + 98)) FFFFFF "the login view"
}

# Each case: what is held, then the state the signal comes in; what the file must hold afterwards;
# where the write that gave up is named.
start_waits() {
  e2e_hold_lock "$registry"
  e2e_start
  e2e_await_lock_wait "the settings file's lock at the start"
}
end_waits() {
  e2e_start
  e2e_find_window "Rusqor demo course"
  e2e_wait_colour $((win_x + win_w - 20)) $((win_y + 80)) 1F3A68 "the top page"
  e2e_hold_lock "$registry"
}
registration_waits() {
  use_login True
  e2e_start
  login_view
  "$xdrive" click $((win_x + 76)) $((win_y + 202)) # New user
  e2e_wait_colour "$left" $((win_y + 36)) FFFFFF "the new-user view"
  "$xdrive" click "$left" $((win_y + 36))
  "$xdrive" type "Ivan"
  "$xdrive" click "$left" $((win_y + 84))
  "$xdrive" type "pw-1"
  "$xdrive" click "$left" $((win_y + 132))
  "$xdrive" type "pw-1"
  e2e_hold_lock "$users"
  "$xdrive" click $((win_x + 76)) $((win_y + 202)) # Enter
  e2e_await_lock_wait "the user file's lock at the registration"
}

for case in "start_waits $registry program.log" "end_waits $registry console.log" "registration_waits $users console.log"; do
  read -r state file told <<<"$case"
  use_login False
  e2e_pictures_off
  rm -f "$users"
  : >"$RUSQOR_CONSOLE_LOG"

  "$state"
  # What the file holds while the write waits is what it must hold after the program ended.
  before=$(cat "$file" 2>/dev/null || echo "(none)")
  kill -TERM "$pid"
  # A safety net only: a wait that ran to its own limit would end the program too, though with code 1.
  e2e_wait_exit 60
  e2e_let_go
  ((exit_code == 0)) || e2e_fail "$state: exit code $exit_code"
  [[ "$(cat "$file" 2>/dev/null || echo "(none)")" == "$before" ]] || e2e_fail "$state: $file changed"
  grep -q "Unable to write to .*$(basename "$file"): Operation canceled" "$work/$told" ||
    e2e_fail "$state: $told does not name the write of $(basename "$file") that gave up"
  ! grep -q "could not be restored" "$work/program.log" ||
    e2e_fail "$state: the program tried to put back settings it never switched"
  leftovers=$(find "$XDG_CONFIG_HOME" "$TMPDIR" -name '*.part' -o -name 'run-*')
  [[ -z "$leftovers" ]] || e2e_fail "$state: files were left: $leftovers"
  e2e_pass "SIGTERM ends the program while its write of $(basename "$file") waits ($state), and $told names it"
done
