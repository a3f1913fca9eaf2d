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

# Whether the process waits for a lock that another holds (the system lists it as "-> FLOCK").
waits_for_lock() { awk -v pid="$1" '$2 == "->" && $3 == "FLOCK" && $6 == pid { found = 1 } END { exit !found }' /proc/locks; }

for signal in TERM INT HUP; do
  # The other copy takes the lock, says so, and stops with it.
  mkfifo "$work/held"
  (
    exec 9>"$registry.lock"
    flock -x 9
    echo held >"$work/held"
    kill -STOP "$BASHPID"
  ) &
  holder=$!
  read -r _ <"$work/held"
  rm -f "$work/held"

  e2e_start
  waiter=0
  for _ in $(seq 300); do
    if waits_for_lock "$pid"; then
      waiter=1
      break
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  ((waiter)) || e2e_fail "the program did not wait for the settings file's lock"
  kill -s "$signal" "$pid"
  # A safety net only: a wait that ran to its own limit would end the program too, though with code 1.
  e2e_wait_exit 60
  kill -KILL "$holder"
  wait "$holder" 2>/dev/null || true
  ((exit_code == 0)) || e2e_fail "SIG$signal while the start waited for the settings file's lock: exit code $exit_code"
  cmp -s "$registry" "$work/registry.before" || e2e_fail "SIG$signal: the settings file changed"
  leftovers=$(find "$XDG_CONFIG_HOME" "$TMPDIR" -name '*.part')
  [[ -z "$leftovers" ]] || e2e_fail "SIG$signal: half-written files were left: $leftovers"
  e2e_pass "SIG$signal ends a start that waits for a stopped copy's lock"
done
