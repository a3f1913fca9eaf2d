#!/usr/bin/env bash
# SIGTERM, SIGINT and SIGHUP end the program while its start waits for the lock of the settings
# file that another copy holds and does not let go (stopped by Ctrl+Z or a debugger): exit status
# 0 within a moment, as the signal ends it elsewhere, no error box, and the settings file as it was, with
# no half-written file beside it.
# Usage: quit_while_lock_held.sh <program> <source dir>
set -euo pipefail
source "$(dirname "$0")/lib/common.bash"
e2e_under_xvfb "$@"
e2e_begin "$@"

registry="$XDG_CONFIG_HOME/rusqor/registry.ini"
# Pictures switched off: the start switches them on, and so writes the file under its lock.
e2e_pictures_off
cp "$registry" "$work/registry.before"

for signal in TERM INT HUP; do
  e2e_hold_lock "$registry"
  e2e_start
  e2e_await_lock_wait "the settings file's lock"
  kill -s "$signal" "$pid"
  # A safety net only: a wait that ran to its own limit would end the program too, though with code 1.
  e2e_wait_exit 60
  e2e_let_go
  ((exit_code == 0)) || e2e_fail "SIG$signal while the start waited for the settings file's lock: exit code $exit_code"
  cmp -s "$registry" "$work/registry.before" || e2e_fail "SIG$signal: the settings file changed"
  leftovers=$(find "$XDG_CONFIG_HOME" "$TMPDIR" -name '*.part')
  [[ -z "$leftovers" ]] || e2e_fail "SIG$signal: half-written files were left: $leftovers"
  e2e_pass "SIG$signal ends a start that waits for a stopped copy's lock"
done
