#!/usr/bin/env bash
# The demo course's record-and-compare page on a machine with no microphone at all (no sound server,
# no sound card): "Record" says that the sound input cannot be opened, rather than recording the
# silence that GStreamer's automatic source puts in a missing device's place and leaving the learner
# with a word that has no mark and no reason. autoaudiosrc whose filter admits no device stands in
# for such a machine, whatever this one has.
# Usage: phonetics_record_no_microphone.sh <program> <source dir>
set -euo pipefail
source "$(dirname "$0")/lib/common.bash"
e2e_under_xvfb "$@"
source "$(dirname "$0")/lib/phonetics_page.bash"
e2e_begin "$@"
export RUSQOR_AUDIO_SOURCE="autoaudiosrc filter-caps=audio/x-none"

e2e_open_phonetics_page
main_id=$win_id

e2e_wait_colour "$((model_x + 200))" "$((model_y + 50))" FFFFFF "the empty model picture"
e2e_retry_until_colour $((model_x + 395)) $((model_y + 50)) 000000 "no model picture after a click on the word" 30 \
  "$xdrive" click "$word_x" "$word_y"
"$xdrive" click "$record_x" "$bar_y"
# The program's message box carries its name as title.
e2e_find_window "rusqor" 20
if grep -q "no speech in the recording" "$work/console.log"; then
  e2e_fail "a recording was valuated without a microphone"
fi
e2e_pass "Record without a microphone says that the sound input cannot be opened"
"$xdrive" key Return
"$xdrive" gone "rusqor" 10 || e2e_fail "the message box did not close"
if grep -q "no speech in the recording" "$work/console.log"; then
  e2e_fail "a recording was valuated without a microphone"
fi
# The box's window is gone before the page under it is drawn again: its text may still show there
# for a moment.
for ((tries = 0; tries < 50; tries++)); do
  e2e_screenshot "$work/shot.png"
  share=$(convert "$work/shot.png" -crop "400x100+$user_x+$user_y" -colorspace gray -threshold 60% -negate \
    -format "%[fx:mean]" info:)
  [[ "$share" == 0 ]] && break
  sleep 0.2
done
[[ "$share" == 0 ]] || e2e_fail "the learner's picture is drawn without a recording (dark share $share)"
e2e_pass "no learner's picture and no mark without a recording"

"$xdrive" close "$main_id"
e2e_wait_exit 20
((exit_code == 0)) || e2e_fail "the program ended with code $exit_code"
