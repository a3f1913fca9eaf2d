#!/usr/bin/env bash
# The demo course's phonetics statistics under Xvfb: a word recorded from a silent microphone gets
# no mark, and the statistics popup shows that word with the mark page's sign for no mark (a dash
# on black), not the stored number -1, which a learner would read as a score.
# Usage: phonetics_statistics.sh <program> <source dir>
set -euo pipefail
source "$(dirname "$0")/lib/common.bash"
e2e_under_xvfb "$@"
source "$(dirname "$0")/lib/phonetics_page.bash"
e2e_begin "$@"
export RUSQOR_AUDIO_SOURCE="audiotestsrc is-live=true wave=silence"

e2e_open_phonetics_page

e2e_wait_colour "$((model_x + 200))" "$((model_y + 50))" FFFFFF "the empty model picture"
e2e_retry_until_colour $((model_x + 395)) $((model_y + 50)) 000000 "no model picture after a click on the word" 30 \
  "$xdrive" click "$word_x" "$word_y"
"$xdrive" click "$record_x" "$bar_y"
e2e_wait_log "no speech in the recording" "the silent recording was not valuated" 30
e2e_pass "a silent recording is valuated without a mark"

"$xdrive" click "$statistics_x" "$bar_y"
e2e_find_window "Statistics" 20
# Until the popup is drawn the screen shows the black of the root window there: its page's
# background comes first.
e2e_wait_colour $((win_x + 300)) $((win_y + 200)) F4F0FA "the statistics page" 20
# The page's one row (the word, then its mark) begins at 16,68 of the popup; the no-mark sign is
# a black box from 52,68 to 74,82 with a white dash in its middle.
e2e_wait_colour $((win_x + 56)) $((win_y + 70)) 000000 "the no-mark sign in the statistics" 20
e2e_pass "the statistics show the silent word without a mark"
e2e_find_window "Rusqor demo course"

"$xdrive" close "$win_id"
e2e_wait_exit 20
((exit_code == 0)) || e2e_fail "the program ended with code $exit_code"
