#!/usr/bin/env bash
# The demo course's dictation page under Xvfb: the page starts its dictation, "Next word" draws a
# word (the neutral mark shows), a typed wrong answer and "Check" show the wrong mark.
# Usage: dictation.sh <program> <source dir>
set -euo pipefail
if [[ -z "${RUSQOR_E2E_DISPLAY:-}" ]]; then
  RUSQOR_E2E_DISPLAY=1 exec xvfb-run -a -n $((200 + RANDOM % 700)) -s "-screen 0 1280x1024x24" bash "$0" "$@"
fi
source "$(dirname "$0")/lib/common.bash"
e2e_begin "$@"

# The course opens on the dictation page instead of the introduction.
sed -i "s|onload=\"Go('Introduction')\"|onload=\"Cmd('#_text=Dictation')\"|" "$course/Top/orv_top.htm"
grep -q "Cmd('#_text=Dictation')" "$course/Top/orv_top.htm" || e2e_fail "the demo's top page changed"

e2e_start
e2e_find_window "Rusqor demo course"
# The demo's layout: a left column 220 wide and a splitter of 4, a top pane 90 high. The page
# puts its answer field at 16,68 and its mark at 250,68 below a bar 28 high.
main_left=$((win_x + 224)) main_top=$((win_y + 90))
mark_x=$((main_left + 263)) mark_y=$((main_top + 81))
answer_x=$((main_left + 60)) answer_y=$((main_top + 81))
next_x=$((main_left + 45)) check_x=$((main_left + 225)) bar_y=$((main_top + 14))  # buttons 90 wide

e2e_wait_colour "$mark_x" "$mark_y" EEF4FF "the dictation page without a mark"
e2e_pass "the dictation page is shown"

# The page sends its start command when it has loaded; "Next word" is taken only after it.
deadline=$((SECONDS + 30))
until
  "$xdrive" click "$next_x" "$bar_y"
  sleep 0.5
  e2e_screenshot "$work/next.png"
  [[ "$(e2e_pixel "$work/next.png" "$mark_x" "$mark_y")" == 9AA4B4 ]]
do
  ((SECONDS <= deadline)) || e2e_fail "\"Next word\" did not show the neutral mark"
  kill -0 "$pid" 2>/dev/null || e2e_fail "the program ended"
done
e2e_pass "a word is drawn and the neutral mark shows"

"$xdrive" click "$answer_x" "$answer_y"
sleep 0.3
"$xdrive" type "xyz"
sleep 0.3
"$xdrive" click "$check_x" "$bar_y"
e2e_wait_colour "$mark_x" "$mark_y" D03030 "the wrong mark after a typed answer" 15
e2e_pass "a typed wrong answer shows the wrong mark"

"$xdrive" close "$win_id"
e2e_wait_exit 20
((exit_code == 0)) || e2e_fail "the program ended with code $exit_code"
