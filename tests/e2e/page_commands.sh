#!/usr/bin/env bash
# A page that sends a command as a jump within itself keeps its address and its history,
# whichever way it makes the jump (a link, location.href, location.hash, location.assign,
# location.replace, window.navigate), and "#_clickback" and "#_clickfw" after them step to the
# pages before and after without carrying a command out again.
# Usage: page_commands.sh <program> <source dir>
set -euo pipefail
source "$(dirname "$0")/lib/common.bash"
e2e_under_xvfb "$@"
e2e_begin "$@"

# The introduction leads to the test page by an ordinary link, and steps forward by a command.
button='style="width:120px"'
sed -i "s|<div class=\"bar\">.*</div>|<div class=\"bar\"><a $button href=\"Ways.htm\">Ways</a><a $button \
href=\"#_clickfw\">Forward</a></div>|" "$course/Text/Introduction.htm"
grep -q 'href="Ways.htm"' "$course/Text/Introduction.htm" || e2e_fail "the introduction's bar moved"

# The test page: a row of six squares, one per way, grey until that way's command came back
# (through "#_findword=", which the program answers with DoFindWord), then green when the
# address and history length were as before right after the way was used and the command came
# once, red otherwise; the page turns green when all six were good. The page sends the six on
# its own once it has loaded, one after another, as a course's script would (a jump made by a
# script the program started is held by the engine itself, so that would prove nothing).
cat >"$course/Text/Ways.htm" <<'EOF'
<!DOCTYPE html>
<html><head><meta charset="utf-8"><style>
body { margin: 0; background: #cccccc; }
.way { position: absolute; top: 0; width: 40px; height: 30px; background: #888888; }
a { position: absolute; top: 50px; width: 120px; height: 30px; background: #3d6bb3; color: #ffffff; }
</style><script>
var order = ['link', 'href', 'hash', 'assign', 'replace', 'navigate'];
var send = {
  link: function () { document.getElementById('send').click(); },
  href: function () { location.href = "#_findword='href'"; },
  hash: function () { location.hash = "_findword='hash'"; },
  assign: function () { location.assign("#_findword='assign'"); },
  replace: function () { location.replace("#_findword='replace'"); },
  navigate: function () { window.navigate("#_findword='navigate'"); }
};
var revisit = false, start = '', startLength = 0, kept = {}, answers = {}, next = 0;
function SendNext() {
  if (next >= order.length) return;
  var name = order[next++];
  send[name]();
  kept[name] = location.href === start && history.length === startLength;
  setTimeout(SendNext, 0);
}
function Show() {
  var all = true;
  for (var i = 0; i < order.length; i++) {
    var name = order[i], count = answers[name] || 0;
    var good = !revisit && count === 1 && kept[name];
    all = all && good;
    document.getElementById(name).style.background = count === 0 ? '#888888' : good ? '#00a000' : '#c00000';
  }
  if (all) sessionStorage.setItem('ways', 'done');
  if (!revisit) document.body.style.background = all ? '#00a000' : '#cccccc';
}
function DoFindWord(name) {
  answers[name] = (answers[name] || 0) + 1;
  Show();
}
window.addEventListener('load', function () {
  if (sessionStorage.getItem('ways') === 'done') return;
  start = location.href;
  startLength = history.length;
  setTimeout(SendNext, 0);
});
// Shown again (from the page cache or loaded anew): any command that comes now came twice.
window.addEventListener('pageshow', function () {
  if (sessionStorage.getItem('ways') !== 'done') return;
  revisit = true;
  answers = {};
  Show();
  document.body.style.background = '#0000c0';
});
</script></head><body>
<div class="way" id="link" style="left: 0"></div><div class="way" id="href" style="left: 50px"></div>
<div class="way" id="hash" style="left: 100px"></div><div class="way" id="assign" style="left: 150px"></div>
<div class="way" id="replace" style="left: 200px"></div><div class="way" id="navigate" style="left: 250px"></div>
<a id="send" href="#_findword='link'" style="left: 0">Send</a><a href="#_clickback" style="left: 150px">Back</a>
</body></html>
EOF

e2e_start
e2e_find_window "Rusqor demo course"
main_x=$((win_x + win_w - 20)) main_y=$((win_y + win_h - 20))
main_left=$((win_x + 224)) main_top=$((win_y + 90))
e2e_wait_colour "$main_x" "$main_y" FFFBEA "the introduction in the main pane"

"$xdrive" click $((main_left + 60)) $((main_top + 14))
# The squares tell which ways went wrong when the page does not turn green.
"$xdrive" colour "$main_x" "$main_y" 00A000 15 >/dev/null || true
e2e_screenshot "$work/ways.png"
failed=""
for i in 0 1 2 3 4 5; do
  way=$(echo link href hash assign replace navigate | cut -d' ' -f$((i + 1)))
  [[ "$(e2e_pixel "$work/ways.png" $((main_left + 50 * i + 20)) $((main_top + 15)))" == 00A000 ]] || failed+=" $way"
done
[[ -z "$failed" ]] || e2e_fail "address or history changed, or the command came twice, for:$failed"
e2e_pass "a command sent as a jump within the page in each of six ways leaves address and history as they were"

"$xdrive" click $((main_left + 210)) $((main_top + 65))
e2e_wait_colour "$main_x" "$main_y" FFFBEA "the introduction after \"#_clickback\"" 15
e2e_pass "\"#_clickback\" goes to the page before and carries no command out again"

"$xdrive" click $((main_left + 180)) $((main_top + 14))
e2e_wait_colour "$main_x" "$main_y" 0000C0 "the test page again after \"#_clickfw\"" 15
e2e_screenshot "$work/forward.png"
[[ "$(e2e_pixel "$work/forward.png" $((main_left + 20)) $((main_top + 15)))" == 888888 ]] ||
  e2e_fail "a command was carried out again after \"#_clickfw\""
e2e_pass "\"#_clickfw\" goes to the page after and carries no command out again"

"$xdrive" close "$win_id"
e2e_wait_exit 20
((exit_code == 0)) || e2e_fail "the program ended with code $exit_code"
