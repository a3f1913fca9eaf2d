#!/usr/bin/env bash
# SIGTERM, SIGINT, SIGHUP and SIGQUIT end the program while a box is open over its window (the debug
# password box, the command box, a message box of the course) as its close button would: exit
# status 0, browser settings put back, course fonts removed and its working folder gone, without
# anyone answering the box.
# Usage: quit_with_box_open.sh <program> <source dir>
set -euo pipefail
source "$(dirname "$0")/lib/common.bash"
e2e_under_xvfb "$@"
e2e_begin "$@"

font=$(fc-list -f '%{file}\n' | grep -m1 -i '\.ttf$') || e2e_fail "no TrueType font on this system"
mkdir -p "$course/Font"
cp "$font" "$course/Font/course.ttf"
sed -i -e 's|name="LoadFonts" value="False"|name="LoadFonts" value="True"|' \
  -e 's|name="FontFile96" value=""|name="FontFile96" value="course.ttf"|' \
  -e 's|name="FontFile120" value=""|name="FontFile120" value="course.ttf"|' "$course/rusqor.xml"
grep -q 'value="course.ttf"' "$course/rusqor.xml" || e2e_fail "the demo's font options moved"
temp="$TMPDIR/rusqor-$(id -u)/Morvaneth/rusqor"

# Ctrl+D on the top page asks for the debug password; the right one asks for a command.
ask_password() {
  "$xdrive" click "$top_x" "$top_y"
  "$xdrive" key ctrl+d
  box="Проверка пароля"
  e2e_find_window "$box" 15
}
ask_command() {
  ask_password
  "$xdrive" click $((win_x + win_w / 2)) $((win_y + 10))
  "$xdrive" type "Tundra"
  "$xdrive" key Return
  box="Проверка команд"
  e2e_find_window "$box" 15
}
# A one-second solving time runs out into the course's message box.
show_message() {
  ask_command
  "$xdrive" click $((win_x + win_w / 2)) $((win_y + 10))
  "$xdrive" type "#_solveTime=1,5"
  "$xdrive" key Return
  box="rusqor"
  e2e_find_window "$box" 20
}

for case in "TERM ask_password" "INT ask_command" "HUP show_message" "QUIT ask_password"; do
  read -r signal open_box <<<"$case"
  e2e_pictures_off
  e2e_start
  e2e_find_window "Rusqor demo course"
  top_x=$((win_x + win_w - 20)) top_y=$((win_y + 80))
  e2e_wait_colour "$top_x" "$top_y" 1F3A68 "the top page"
  working=("$temp"/run-"$pid"-*)
  [[ -d "${working[0]}" ]] || e2e_fail "the program made no working folder of its own in $temp"
  fonts="${working[0]}/fonts"
  [[ -d "$fonts" ]] || e2e_fail "the course fonts were not installed in $fonts"
  [[ "$(e2e_registry_value 'Display Inline Images')" == yes ]] || e2e_fail "pictures are not shown while the program runs"

  "$open_box"
  kill -s "$signal" "$pid"
  e2e_wait_exit 20
  ((exit_code == 0)) || e2e_fail "SIG$signal with \"$box\" open ended the program with code $exit_code"
  [[ "$(e2e_registry_value 'Display Inline Images')" == no ]] || e2e_fail "SIG$signal: the picture setting was not put back"
  [[ "$(e2e_registry_value 'Play_Animations')" == no ]] || e2e_fail "SIG$signal: the animation setting was not put back"
  [[ ! -e "$fonts" ]] || e2e_fail "SIG$signal: the course fonts were left in $fonts"
  [[ ! -e "${working[0]}" ]] || e2e_fail "SIG$signal: the working folder ${working[0]} was left"
  e2e_pass "SIG$signal with \"$box\" open ends the program as its close button does"
done
