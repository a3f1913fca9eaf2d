#!/usr/bin/env bash
# A course folder holds a symbolic link to the program; started by its full path from another
# folder, the program reads the options beside the link and finds the course's folders there,
# clamps layout numbers that do not fit its window, and ends on SIGTERM, SIGINT and SIGHUP as
# when its window is closed: exit status 0, browser settings put back, course fonts removed.
# Usage: course_folder.sh <program> <source dir>
set -euo pipefail
source "$(dirname "$0")/lib/common.bash"
e2e_under_xvfb "$@"
e2e_begin "$@"

ln -sf "$program" "$course/rusqor"
font=$(fc-list -f '%{file}\n' | grep -m1 -i '\.ttf$') || e2e_fail "no TrueType font on this system"
mkdir -p "$course/Font"
cp "$font" "$course/Font/course.ttf"
sed -i -e 's|name="LoadFonts" value="False"|name="LoadFonts" value="True"|' \
  -e 's|name="FontFile96" value=""|name="FontFile96" value="course.ttf"|' \
  -e 's|name="FontFile120" value=""|name="FontFile120" value="course.ttf"|' \
  -e 's|name="StructWidth" value="220"|name="StructWidth" value="5000"|' \
  -e 's|name="VSplitterSize" value="-1"|name="VSplitterSize" value="2147483647"|' "$course/rusqor.xml"
grep -q 'value="course.ttf"' "$course/rusqor.xml" || e2e_fail "the demo's font options moved"
mkdir -p "$work/elsewhere"

for signal in TERM INT HUP; do
  e2e_pictures_off
  (cd "$work/elsewhere" && exec "$course/rusqor") >"$work/program.log" 2>&1 &
  pid=$!
  e2e_find_window "Rusqor demo course"
  # The left column and the splitter were asked to be wider than the window: the main pane
  # keeps a strip of 32 pixels at the right (its page's left margin is seen there).
  e2e_wait_colour $((win_x + win_w - 30)) $((win_y + win_h - 4)) FFFBEA "the introduction in the main pane"
  # The fonts go in the copy's own working folder in the temp folder.
  working=("$TMPDIR/rusqor-$(id -u)/Morvaneth/rusqor"/run-"$pid"-*)
  fonts="${working[0]}/fonts"
  [[ -d "$fonts" ]] || e2e_fail "the course fonts were not installed in $fonts"
  [[ "$(e2e_registry_value 'Display Inline Images')" == yes ]] || e2e_fail "pictures are not shown while the program runs"

  kill -s "$signal" "$pid"
  e2e_wait_exit 20
  ((exit_code == 0)) || e2e_fail "SIG$signal ended the program with code $exit_code"
  [[ "$(e2e_registry_value 'Display Inline Images')" == no ]] || e2e_fail "SIG$signal: the picture setting was not put back"
  [[ "$(e2e_registry_value 'Play_Animations')" == no ]] || e2e_fail "SIG$signal: the animation setting was not put back"
  [[ ! -e "$fonts" ]] || e2e_fail "SIG$signal: the course fonts were left in $fonts"
  if grep -E 'Gtk-(CRITICAL|WARNING)|invalid' "$work/program.log"; then
    e2e_fail "GTK complained about the layout"
  fi
  e2e_pass "started through a link from another folder, SIG$signal ends the program as a window close does"
done
