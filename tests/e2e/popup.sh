#!/usr/bin/env bash
# The popup window on the demo course under Xvfb: the top page opens the about page in it, the
# page asks for the about text with "#_loadAbout", and the program hands it back into the page.
# Usage: popup.sh <program> <source dir>
set -euo pipefail
source "$(dirname "$0")/lib/common.bash"
e2e_under_xvfb "$@"
e2e_begin "$@"

# The top page opens the about popup by itself once the course is shown.
sed -i "s|onload=\"Go('Introduction')\"|onload=\"Go('Introduction'); Cmd('#FormBlank=../Blanks/about.htm,200,100,420,320,About')\"|" \
  "$course/Top/orv_top.htm"
grep -q "Blanks/about.htm,200" "$course/Top/orv_top.htm" || e2e_fail "the demo's top page changed"
[[ -s "$course/Blanks/about.abt" ]] || e2e_fail "the staged course has no about file"

e2e_start
e2e_find_window "Rusqor demo course"
e2e_find_window "About"
# The about box turns its own colour once the program has handed the text over (looked at below
# its lines of text).
e2e_wait_colour $((win_x + 300)) $((win_y + 150)) FDF6E3 "the about text in the popup" 30
e2e_pass "the about page gets its text from the program"

kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
pid=""
