#!/usr/bin/env bash
# The demo course's dictation page under Xvfb: the page starts its dictation, "Next word" draws a
# word (the neutral mark shows), a typed wrong answer and "Check" show the wrong mark.
# Usage: dictation.sh <program> <source dir>
set -euo pipefail
source "$(dirname "$0")/lib/common.bash"
e2e_under_xvfb "$@"
e2e_begin "$@"

# The course opens on the dictation page instead of the introduction. The answer field is given
# colours that show when it has the focus and when it holds the typed answer, so that the test
# goes on when the page has taken the keys.
sed -i 's|<input type="text" id="answer" autocomplete="off">|<input type="text" id="answer" autocomplete="off" required pattern="xyz">|' \
  "$course/Text/Lesson 2/Dictation.htm"
sed -i 's|</style>|#answer:focus { background: #ffffc0; } #answer:valid { background: #c0ffc0; }\n</style>|' \
  "$course/Text/Lesson 2/Dictation.htm"
grep -q 'pattern="xyz"' "$course/Text/Lesson 2/Dictation.htm" || e2e_fail "the dictation page's answer field changed"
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
e2e_retry_until_colour "$mark_x" "$mark_y" 9AA4B4 "\"Next word\" did not show the neutral mark" 30 \
  "$xdrive" click "$next_x" "$bar_y"
e2e_pass "a word is drawn and the neutral mark shows"

"$xdrive" click "$answer_x" "$answer_y"
e2e_wait_colour "$answer_x" "$answer_y" FFFFC0 "the answer field's focus" 15
"$xdrive" type "xyz"
e2e_wait_colour "$answer_x" "$answer_y" C0FFC0 "the typed answer in its field" 15
"$xdrive" click "$check_x" "$bar_y"
e2e_wait_colour "$mark_x" "$mark_y" D03030 "the wrong mark after a typed answer" 15
e2e_pass "a typed wrong answer shows the wrong mark"

"$xdrive" close "$win_id"
e2e_wait_exit 20
((exit_code == 0)) || e2e_fail "the program ended with code $exit_code"
