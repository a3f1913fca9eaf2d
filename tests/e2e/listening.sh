#!/usr/bin/env bash
# The demo course's listening page under Xvfb: the page starts the exercise (the cells' marks
# turn neutral), and a click on a cell once a word was played shows that cell's mark.
# Usage: listening.sh <program> <source dir>
set -euo pipefail
source "$(dirname "$0")/lib/common.bash"
e2e_under_xvfb "$@"
e2e_begin "$@"

sed -i "s|onload=\"Go('Introduction')\"|onload=\"Cmd('#_text=Listening')\"|" "$course/Top/orv_top.htm"
grep -q "Cmd('#_text=Listening')" "$course/Top/orv_top.htm" || e2e_fail "the demo's top page changed"

e2e_start
e2e_find_window "Rusqor demo course"
# The main pane begins at 224,90 in the window; below the page's bar (28 high) the first cell
# is at 16,40 (110 x 30) and its mark at 58,76 (26 x 26).
main_left=$((win_x + 224)) main_top=$((win_y + 90))
cell_x=$((main_left + 20)) cell_y=$((main_top + 28 + 43))
mark_x=$((main_left + 71)) mark_y=$((main_top + 28 + 89))

e2e_wait_colour "$mark_x" "$mark_y" 9AA4B4 "the neutral marks after the page started the exercise"
e2e_pass "the listening page starts its rounds"

# A click before the round's first word is played is no answer: click until the mark changes.
e2e_retry_until_colour "$mark_x" "$mark_y" 2E9E3E,D03030 "a click on a cell showed no mark" 30 \
  "$xdrive" click "$cell_x" "$cell_y"
e2e_pass "a click on a cell shows its mark ($seen)"

"$xdrive" close "$win_id"
e2e_wait_exit 20
((exit_code == 0)) || e2e_fail "the program ended with code $exit_code"
