#!/usr/bin/env bash
# The demo course's audio-choice page under Xvfb: after "Play word 1" a click on the right answer
# makes the page's result function show the right mark.
# Usage: audio_choice.sh <program> <source dir>
set -euo pipefail
source "$(dirname "$0")/lib/common.bash"
e2e_under_xvfb "$@"
e2e_begin "$@"

sed -i "s|onload=\"Go('Introduction')\"|onload=\"Cmd('#_text=Audio choice')\"|" "$course/Top/orv_top.htm"
grep -q "Cmd('#_text=Audio choice')" "$course/Top/orv_top.htm" || e2e_fail "the demo's top page changed"

e2e_start
e2e_find_window "Rusqor demo course"
# The main pane begins at 224,90 in the window; "Play word 1" is the bar's first button; below
# the bar (28 high) the answer "кот" is at 230,40 and word 1's result box at 340,40 (26 high).
main_left=$((win_x + 224)) main_top=$((win_y + 90))
play_x=$((main_left + 60)) bar_y=$((main_top + 14))
answer_x=$((main_left + 275)) box_x=$((main_left + 353)) row_y=$((main_top + 28 + 53))

e2e_wait_colour "$box_x" "$row_y" 9AA4B4 "the audio-choice page"
e2e_pass "the audio-choice page is shown"

# The page sends its start command when it has loaded, and shows no sign of it; an answer
# before it does nothing.
play_and_answer() {
  "$xdrive" click "$play_x" "$bar_y"
  "$xdrive" click "$answer_x" "$row_y"
}
e2e_retry_until_colour "$box_x" "$row_y" 2E9E3E "the answer showed no right mark" 30 play_and_answer
e2e_pass "a chosen right answer shows the right mark"

"$xdrive" close "$win_id"
e2e_wait_exit 20
((exit_code == 0)) || e2e_fail "the program ended with code $exit_code"
