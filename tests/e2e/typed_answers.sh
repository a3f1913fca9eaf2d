#!/usr/bin/env bash
# The demo course's typed-answer page under Xvfb: an answer typed into the first field and
# checked shows the right mark.
# Usage: typed_answers.sh <program> <source dir>
set -euo pipefail
source "$(dirname "$0")/lib/common.bash"
e2e_under_xvfb "$@"
e2e_begin "$@"

sed -i "s|onload=\"Go('Introduction')\"|onload=\"Cmd('#_text=Typed answers')\"|" "$course/Top/orv_top.htm"
grep -q "Cmd('#_text=Typed answers')" "$course/Top/orv_top.htm" || e2e_fail "the demo's top page changed"
# The first field is given colours that show when it has the focus and when it holds the typed
# answer, so that the test goes on when the page has taken the keys.
page="$course/Text/Lesson 2/Typed answers.htm"
sed -i 's|<input type="text" id="t1" autocomplete="off">|<input type="text" id="t1" autocomplete="off" required pattern="dom">|' "$page"
sed -i 's|</style>|#t1:focus { background: #ffffc0; } #t1:valid { background: #c0ffc0; }\n</style>|' "$page"
grep -q 'pattern="dom"' "$page" || e2e_fail "the typed-answer page's first field changed"

e2e_start
e2e_find_window "Rusqor demo course"
# The main pane begins at 224,90 in the window; below the page's bar (28 high) the first field
# is at 260,40, its mark at 410,40 and its Check link at 446,40 (26 high).
main_left=$((win_x + 224)) main_top=$((win_y + 90))
field_x=$((main_left + 330)) row_y=$((main_top + 28 + 53))
mark_x=$((main_left + 423)) check_x=$((main_left + 481))
# A point of the Check link beside its text.
edge_x=$((main_left + 450)) edge_y=$((main_top + 28 + 42))

e2e_wait_colour "$edge_x" "$edge_y" 3D6BB3 "the typed-answer page"
e2e_pass "the typed-answer page is shown"

"$xdrive" click "$field_x" "$row_y"
e2e_wait_colour "$field_x" "$row_y" FFFFC0 "the first field's focus" 15
"$xdrive" type "dom"
e2e_wait_colour "$field_x" "$row_y" C0FFC0 "the typed answer in the first field" 15
# The page sends its start command when it has loaded, and shows no sign of it; a check before
# it does nothing.
e2e_retry_until_colour "$mark_x" "$row_y" 2E9E3E "the typed answer showed no right mark" 30 \
  "$xdrive" click "$check_x" "$row_y"
e2e_pass "a typed right answer shows the right mark"

"$xdrive" close "$win_id"
e2e_wait_exit 20
((exit_code == 0)) || e2e_fail "the program ended with code $exit_code"
