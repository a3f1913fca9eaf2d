#!/usr/bin/env bash
# The demo course's phonetics page under Xvfb: a click on a word's sound link cuts the model
# sound from its SF6 file, plays it, and the page shows the new model picture in place of the
# empty one, with the word's transcription and translation.
# Usage: phonetics.sh <program> <source dir>
set -euo pipefail
source "$(dirname "$0")/lib/common.bash"
e2e_under_xvfb "$@"
source "$(dirname "$0")/lib/phonetics_page.bash"
e2e_begin "$@"
# Sound goes to a sink that plays in real time and makes no noise.
export RUSQOR_AUDIO_SINK="fakesink sync=true"

e2e_open_phonetics_page

# The share of dark pixels in the model picture.
dark_share() {
  e2e_screenshot "$work/picture.png"
  convert "$work/picture.png" -crop "400x100+${model_x}+${model_y}" -colorspace gray -threshold 50% \
    -negate -format "%[fx:mean]" info:
}

e2e_wait_colour "$((model_x + 200))" "$((model_y + 50))" FFFFFF "the empty model picture"
[[ "$(dark_share)" == 0 ]] || e2e_fail "the model picture is not empty before a sound was chosen"
e2e_pass "the phonetics page is shown with an empty model picture"

# The model picture ends with a black line along its middle; the word's link is taken only
# once the page has loaded.
e2e_retry_until_colour $((model_x + 395)) $((model_y + 50)) 000000 "no model picture after a click on the word" 30 \
  "$xdrive" click "$word_x" "$word_y"
share=$(dark_share)
awk -v s="$share" 'BEGIN { exit !(s > 0.002) }' || e2e_fail "no model picture after a click on the word (dark share $share)"
e2e_pass "the page shows the model picture of the word (dark share $share)"

grep -q "Test: ShowPhonModel>>MCISystem.Close" "$work/console.log" || e2e_fail "the model was not shown by the view"
grep -q "Error: PlayWaveFilePos" "$work/console.log" && e2e_fail "the model sound did not play"
picture=$(ls "$TMPDIR"/*/Morvaneth/rusqor/run-*/orv_i1*.GIF "$TMPDIR"/Morvaneth/rusqor/run-*/orv_i1*.GIF 2>/dev/null | head -n 1 || true)
[[ -n "$picture" ]] || e2e_fail "no model picture file in the temp folder"
e2e_pass "the model sound was played and its picture file written"

"$xdrive" close "$win_id"
e2e_wait_exit 20
((exit_code == 0)) || e2e_fail "the program ended with code $exit_code"
