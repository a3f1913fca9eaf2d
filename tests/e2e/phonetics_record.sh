#!/usr/bin/env bash
# The demo course's record-and-compare page under Xvfb: a word is chosen, "Record" records the
# learner (a test tone stands in for the microphone) for the model's length, and when the
# recording ends the learner's picture and the mark picture are drawn; "Marks" opens the popup's
# mark page, which the program fills with the marks of every segment. The learner is the word
# spoken by another voice, played into the recording from a file: a tone or silence gets no marks.
# Usage: phonetics_record.sh <program> <source dir>
set -euo pipefail
source "$(dirname "$0")/lib/common.bash"
e2e_under_xvfb "$@"
source "$(dirname "$0")/lib/phonetics_page.bash"
e2e_begin "$@"
export RUSQOR_AUDIO_SINK="fakesink sync=true"
espeak-ng -v ru+m3 -s 150 -w "$work/learner.wav" "дом"
export RUSQOR_AUDIO_SOURCE="filesrc location=$work/learner.wav ! wavparse"

e2e_open_phonetics_page

# The share of dark (or coloured) pixels in a rectangle of the screen.
dark_share() {
  e2e_screenshot "$work/shot.png"
  convert "$work/shot.png" -crop "$1x$2+$3+$4" -colorspace gray -threshold 60% -negate -format "%[fx:mean]" info:
}
# The page is shown before the word is clicked: until the window is drawn, the screen shows the
# black of the root window where the model picture will be.
e2e_wait_colour "$((model_x + 200))" "$((model_y + 50))" FFFFFF "the empty model picture"
# The model picture ends with a black line along its middle (see phonetics.sh).
e2e_retry_until_colour $((model_x + 395)) $((model_y + 50)) 000000 "no model picture after a click on the word" 30 \
  "$xdrive" click "$word_x" "$word_y"
share=$(dark_share 400 100 "$model_x" "$model_y")
awk -v s="$share" 'BEGIN { exit !(s > 0.002) }' || e2e_fail "no model picture after a click on the word"
e2e_pass "the model of the word is shown"

[[ "$(dark_share 400 100 "$user_x" "$user_y")" == 0 ]] || e2e_fail "the learner's picture is not empty before recording"
"$xdrive" click "$record_x" "$bar_y"
# The learner's picture is white until it is drawn.
"$xdrive" other "$user_x" "$user_y" 400 100 FFFFFF 30 &
e2e_await $! "the program ended while waiting for the learner's picture"
((e2e_status == 0)) || e2e_fail "the learner's picture after the recording is still empty"
share=$(dark_share 400 100 "$user_x" "$user_y")
awk -v s="$share" 'BEGIN { exit !(s > 0.002) }' || e2e_fail "the learner's picture after the recording (dark share $share)"
grep -q "Test: StopRecord" "$work/console.log" || e2e_fail "the recording did not stop by itself"
e2e_pass "the timed recording ended and the learner's picture is drawn"
# The mark picture's middle lies in the segment of the word's vowel, in one of the mark colours.
e2e_wait_colour $((mark_x + 200)) $((mark_y + 7)) 808080,FF0000,808000,008000,0000FF "the mark picture"
share=$(dark_share 398 12 "$mark_x" "$((mark_y + 1))")
awk -v s="$share" 'BEGIN { exit !(s > 0.002) }' || e2e_fail "the mark picture (dark share $share)"
e2e_pass "the mark picture is drawn"

"$xdrive" click "$marks_x" "$bar_y"
e2e_find_window "CommonMark" 20
popup=($win_id $win_x $win_y $win_w $win_h)
# The mark page colours each segment's mark with the demo's mark colours (grey, red, olive,
# green, blue); the first segment's box is at 52,30.
e2e_wait_colour $((popup[1] + 56)) $((popup[2] + 40)) 808080,FF0000,808000,008000,0000FF "the first mark on the mark page" 20
e2e_screenshot "$work/popup.png"
marked=$(convert "$work/popup.png" -crop "${popup[3]}x${popup[4]}+${popup[1]}+${popup[2]}" +repage \
  -format %c histogram:info:- | grep -ciE "#(808080|FF0000|808000|008000|0000FF)" || true)
((marked > 0)) || e2e_fail "the mark page shows no marks"
e2e_pass "the popup's mark page shows the marks"
e2e_find_window "Rusqor demo course"

"$xdrive" close "$win_id"
e2e_wait_exit 20
((exit_code == 0)) || e2e_fail "the program ended with code $exit_code"
