#!/usr/bin/env bash
# A page that sends thousands of page commands at once, each of which reads the page while it is
# carried out, leaves the program running and gets every command carried out in the order sent.
# A page read runs the main loop until the page answers, and the next command ran inside it: the
# commands nested until the stack overflowed, some thousands deep.
# Usage: command_burst.sh <program> <source dir>
set -euo pipefail
source "$(dirname "$0")/lib/common.bash"
e2e_under_xvfb "$@"
e2e_begin "$@"

count=20000
button='style="width:120px"'
sed -i "s|<div class=\"bar\">.*</div>|<div class=\"bar\"><a $button href=\"Burst.htm\">Burst</a></div>|" \
  "$course/Text/Introduction.htm"
grep -q 'href="Burst.htm"' "$course/Text/Introduction.htm" || e2e_fail "the introduction's bar moved"

# Each sound link restarts the page's animated picture, which reads the page; each "#_findword="
# comes back through DoFindWord with its number. The page turns green when all came back in
# order, red as soon as one comes out of turn.
cat >"$course/Text/Burst.htm" <<EOF
<!DOCTYPE html>
<html><head><meta charset="utf-8"><style>body { margin: 0; background: #cccccc; }</style><script>
var expected = 0;
function DoFindWord(number) {
  if (Number(number) !== expected++) document.body.style.background = '#c00000';
  else if (expected === $count) document.body.style.background = '#00a000';
}
window.addEventListener('load', function () {
  for (var i = 0; i < $count; i++) {
    window.navigate("#_sb=nosuchword" + i);
    window.navigate("#_findword='" + i + "'");
  }
});
</script></head><body><img id="anim" src="anim.gif"></body></html>
EOF

e2e_start
e2e_find_window "Rusqor demo course"
main_x=$((win_x + win_w - 20)) main_y=$((win_y + win_h - 20))
main_left=$((win_x + 224)) main_top=$((win_y + 90))
e2e_wait_colour "$main_x" "$main_y" FFFBEA "the introduction in the main pane"

"$xdrive" click $((main_left + 60)) $((main_top + 14))
e2e_wait_colour "$main_x" "$main_y" 00A000,C00000 "the burst's last command" 240
[[ "$seen" == 00A000 ]] || e2e_fail "a command came out of turn"
e2e_pass "$count commands sent at once, each reading the page, were carried out in order"

"$xdrive" close "$win_id"
e2e_wait_exit 20
((exit_code == 0)) || e2e_fail "the program ended with code $exit_code"
