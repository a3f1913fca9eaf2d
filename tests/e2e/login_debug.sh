#!/usr/bin/env bash
# The program on the demo course with its login on, under Xvfb: a new user registers and logs
# in, the intro plays its video and closes on a key, the main window comes, Ctrl+D asks for the
# debug password and then for a command, and the typed command reaches the command chain.
# Usage: login_debug.sh <program> <source dir>
set -euo pipefail
source "$(dirname "$0")/lib/common.bash"
e2e_under_xvfb "$@"
e2e_stage_options=--login
e2e_begin "$@"
# An intro a minute long, so that only the key can have closed it.
gst-launch-1.0 -q videotestsrc pattern=ball background-color=0xff6a1b9a num-buffers=300 \
  ! video/x-raw,width=800,height=600,framerate=5/1 ! jpegenc ! avimux ! filesink location="$course/Blanks/intro.avi"

e2e_start
e2e_find_window "Login"
# The login form's controls, 353 x 227: the new-user view's edits at 26, 74 and 122, the login
# view's password at 88, the Login button across at 120, the two buttons at the bottom.
left=$((win_x + 60))
# The login view is drawn (its password field), then the new-user view (its name field).
e2e_wait_colour "$left" $((win_y + 98)) FFFFFF "the login view"
[[ -n "${E2E_KEEP:-}" ]] && e2e_screenshot "$work/login.png"
"$xdrive" click $((win_x + 76)) $((win_y + 202))  # New user
e2e_wait_colour "$left" $((win_y + 36)) FFFFFF "the new-user view"
"$xdrive" click "$left" $((win_y + 36))
"$xdrive" type "Ivan"
[[ -n "${E2E_KEEP:-}" ]] && e2e_screenshot "$work/newuser.png"
"$xdrive" click "$left" $((win_y + 84))
"$xdrive" type "pw-1"
"$xdrive" click "$left" $((win_y + 132))
"$xdrive" type "pw-1"
"$xdrive" click $((win_x + 76)) $((win_y + 202))  # Enter
users="$TMPDIR/rusqor-$(id -u)/Morvaneth/rusqor/Users.dat"
# The user file is written before the login view comes back.
e2e_wait_colour "$left" $((win_y + 98)) FFFFFF "the login view after registering" 15
[[ -s "$users" ]] || e2e_fail "registering wrote no user file"
grep -q "pw-1" "$users" && e2e_fail "the user file holds the password"
e2e_pass "a new user is registered"

"$xdrive" click "$left" $((win_y + 98))
"$xdrive" type "pw-1"
"$xdrive" click $((win_x + 176)) $((win_y + 132))  # Login

# The intro covers the screen (no desktop panels here) with the video in its centred panel.
e2e_find_window "Display" 30
((win_w == 1280 && win_h == 1024)) || e2e_fail "the intro covers ${win_w}x${win_h}"
video_x=$((win_x + (win_w - 800) / 2 + 8)) video_y=$((win_y + (win_h - 600) / 2 + 8))
# The video's background colour, within what its compression changes.
e2e_wait_colour "$video_x" "$video_y" 501080-7F1FAF "the intro video" 20
e2e_pass "the intro plays its video"
# The pointer still lies over the intro, which takes the key; the main window lies below it.
e2e_screenshot "$work/intro.png"
[[ "$(e2e_pixel "$work/intro.png" $((win_x + win_w - 300)) $((win_y + win_h / 2 - 100)))" =~ ^[5-7][0-9A-F]1[0-9A-F][89A][0-9A-F]$ ]] ||
  e2e_fail "the intro is not above the main window"
"$xdrive" key space
"$xdrive" gone "Display" 10 || e2e_fail "a key did not close the intro"
e2e_pass "a key closes the intro"

e2e_find_window "Rusqor demo course"
[[ -d "$TMPDIR/rusqor-$(id -u)/Morvaneth/rusqor/Ivan" ]] || e2e_fail "the user's temp folder was not made"
e2e_pass "the user logs in and the course opens"

# Keys go to the window under the pointer: the top pane's empty right end.
top_x=$((win_x + win_w - 20)) top_y=$((win_y + 80))
e2e_wait_colour "$top_x" "$top_y" 1F3A68 "the top page"
"$xdrive" click "$top_x" "$top_y"
"$xdrive" key ctrl+d
e2e_find_window "Проверка пароля" 15
"$xdrive" click $((win_x + win_w / 2)) $((win_y + 10))
"$xdrive" type "Tundra"
"$xdrive" key Return
e2e_find_window "Проверка команд" 15
"$xdrive" click $((win_x + win_w / 2)) $((win_y + 10))
"$xdrive" type "#_replaymodel"
"$xdrive" key Return
e2e_wait_log '^[0-9]*> Test: com_replaymodel$' "the typed command did not reach the command chain" 15
e2e_pass "Ctrl+D asks for the password and runs a typed command"

e2e_find_window "Rusqor demo course"
"$xdrive" close "$win_id"
e2e_wait_exit 20
((exit_code == 0)) || e2e_fail "the program ended with code $exit_code"
e2e_pass "closing the window ends the program"
