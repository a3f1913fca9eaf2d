#!/usr/bin/env bash
# The program on the demo course under Xvfb: the three panes show their pages, a page command
# link reaches the command chain and leaves the page as it was, the "next" buttons lead through
# the lessons, the button rows fit the window, and closing the window ends the program with the
# browser settings put back.
# Usage: demo_course.sh <program> <source dir>
set -euo pipefail
source "$(dirname "$0")/lib/common.bash"
e2e_under_xvfb "$@"
e2e_begin "$@"

# The panes were told to hide pictures; the program shows them while it runs.
e2e_pictures_off

# The introduction's "Replay" button is made to name another page as well, so that a command
# navigation that went ahead would show that page instead of leaving this one.
sed -i 's|href="#_replaymodel"|href="Lesson%201.htm#_replaymodel"|' "$course/Text/Introduction.htm"
grep -q 'Lesson%201.htm#_replaymodel' "$course/Text/Introduction.htm" || e2e_fail "the demo's Replay button moved"
# The words page of the first lesson is given the introduction's colour, so that it is told from
# the lessons around it.
sed -i 's|<body class="lesson">|<body class="text">|' "$course/Text/Lesson 1/Words.htm"

e2e_start
e2e_find_window "Rusqor demo course"
# The demo's layout: a left column 220 wide and a splitter of 4, a top pane 90 high.
left_x=$((win_x + 110)) left_y=$((win_y + win_h - 20))
top_x=$((win_x + win_w - 20)) top_y=$((win_y + 80))
main_x=$((win_x + win_w - 20)) main_y=$((win_y + win_h - 20))
main_left=$((win_x + 224)) main_top=$((win_y + 90))

e2e_wait_colour "$top_x" "$top_y" 1F3A68 "the top page"
e2e_wait_colour "$left_x" "$left_y" E3ECD9 "the lesson menu in the left pane"
e2e_wait_colour "$main_x" "$main_y" FFFBEA "the introduction in the main pane"
e2e_pass "the three panes show their pages"
[[ "$(e2e_registry_value 'Display Inline Images')" == yes ]] || e2e_fail "pictures are not shown while the program runs"

e2e_screenshot "$work/panes.png"
colours=$(convert "$work/panes.png" -format %k info:)
deviation=$(convert "$work/panes.png" -format '%[fx:standard_deviation]' info:)
((colours > 20)) || e2e_fail "the screenshot holds only $colours colours"
awk -v d="$deviation" 'BEGIN { exit !(d > 0.05) }' || e2e_fail "the screenshot is nearly blank (deviation $deviation)"
e2e_pass "the screenshot is not blank ($colours colours)"

# "Replay" is the first button of the page's bar.
"$xdrive" click $((main_left + 60)) $((main_top + 14))
e2e_wait_log '^[0-9]*> Test: com_replaymodel$' "the page command did not reach the command chain" 15
# A navigation that went ahead would show the first lesson: it is given a second to show.
if "$xdrive" colour "$main_x" "$main_y" EEF4FF 1 >/dev/null; then
  e2e_fail "the page changed after a page command"
fi
e2e_screenshot "$work/after_command.png"
[[ "$(e2e_pixel "$work/after_command.png" "$main_x" "$main_y")" == FFFBEA ]] ||
  e2e_fail "the page changed after a page command"
e2e_pass "a page command link reaches the chain and the page stays"

# A "next" button moves both panes through page commands: the first lesson in the main pane.
"$xdrive" click $((main_left + 135)) $((main_top + 14))
e2e_wait_colour "$main_x" "$main_y" EEF4FF "the first lesson after its \"next\" button" 15
e2e_pass "a \"next\" button shows the next lesson"

# Buttons are 90 wide: "next" is the fourth on the first lesson, the fifth on its words page.
"$xdrive" click $((main_left + 315)) $((main_top + 14))
e2e_wait_colour "$main_x" "$main_y" FFFBEA "the words page of the first lesson" 15
"$xdrive" click $((main_left + 405)) $((main_top + 14))
e2e_wait_colour "$main_x" "$main_y" EEF4FF "the second lesson" 15
# Its six buttons fit the main pane of the smallest window: the sixth ends inside it.
e2e_screenshot "$work/lesson2.png"
[[ "$(e2e_pixel "$work/lesson2.png" $((main_left + 535)) $((main_top + 14)))" == 3D6BB3 ]] ||
  e2e_fail "the second lesson's sixth button is not where it should be"
[[ "$(e2e_pixel "$work/lesson2.png" $((main_left + 545)) $((main_top + 14)))" == EEF4FF ]] ||
  e2e_fail "the second lesson's buttons do not end inside the main pane"
((main_left + 545 < win_x + win_w)) || e2e_fail "the main pane is narrower than the button row"
e2e_pass "the second lesson's button row fits the window"

"$xdrive" close "$win_id"
e2e_wait_exit 20
((exit_code == 0)) || e2e_fail "the program ended with code $exit_code"
[[ "$(e2e_registry_value 'Display Inline Images')" == no ]] || e2e_fail "the picture setting was not put back"
[[ "$(e2e_registry_value 'Play_Animations')" == no ]] || e2e_fail "the animation setting was not put back"
e2e_pass "closing the window ends the program with the browser settings restored"
