#!/usr/bin/env bash
# Started by nohup, the program outlives its terminal: SIGHUP leaves it running and answering
# (Ctrl+D still asks for the debug password), and SIGTERM then ends it in its orderly way, with
# exit status 0 and the browser settings put back.
# Usage: hangup_under_nohup.sh <program> <source dir>
set -euo pipefail
source "$(dirname "$0")/lib/common.bash"
e2e_under_xvfb "$@"
e2e_begin "$@"

e2e_pictures_off
(cd "$course" && exec nohup ./rusqor) >"$work/program.log" 2>&1 &
pid=$!
e2e_find_window "Rusqor demo course"
top_x=$((win_x + win_w - 20)) top_y=$((win_y + 80))
e2e_wait_colour "$top_x" "$top_y" 1F3A68 "the top page"

kill -HUP "$pid"
# The key comes after the hang-up: a program that took it as a request to end would have ended
# before the key is handled, and the box would never come.
"$xdrive" click "$top_x" "$top_y"
"$xdrive" key ctrl+d
e2e_find_window "Проверка пароля" 15
e2e_pass "SIGHUP leaves a program started by nohup running"

kill -TERM "$pid"
e2e_wait_exit 20
((exit_code == 0)) || e2e_fail "SIGTERM after the hang-up ended the program with code $exit_code"
[[ "$(e2e_registry_value 'Display Inline Images')" == no ]] || e2e_fail "the picture setting was not put back"
"$xdrive" gone "Rusqor demo course" 10 || e2e_fail "the main window stayed"
e2e_pass "SIGTERM still ends it in order"
