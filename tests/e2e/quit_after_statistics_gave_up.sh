#!/usr/bin/env bash
# Another copy, stopped (Ctrl+Z), keeps the statistics file's lock while a page goes on answering:
# each answer's write waits, gives up, and its error box opens while the page's next answer waits
# in turn. SIGTERM, SIGHUP and SIGINT then end the program within a few seconds with exit status 0
# and the statistics as they were: every write that the request unwinds gives up at once, not
# after a grace of its own.
# Usage: quit_after_statistics_gave_up.sh <program> <source dir>
set -euo pipefail
source "$(dirname "$0")/lib/common.bash"
e2e_under_xvfb "$@"
e2e_begin "$@"
temp="$TMPDIR/rusqor-$(id -u)/Morvaneth/rusqor"
stat="$temp/stat.ini"

# A typed-answers page of one question that answers it again and again, as a page of the course
# may on a timer of its own.
lesson="$course/Text/Lesson 2"
{
  printf '[Common]\r\nCount=1\r\nImageY=../../Common/mark_y.svg\r\nImageN=../../Common/mark_n.svg\r\n'
  printf 'ImageS=../../Common/mark_s.svg\r\nIDComplete=done\r\nImageComplete=../../Common/mark_y.svg\r\n'
  printf 'ImageSpace=../../Common/mark_s.svg\r\n[q1]\r\nDATA=dom\r\nDEF=\r\nTextID=t1\r\nImageID=i1\r\n'
} >"$lesson/Again.ini"
cat >"$lesson/Again.htm" <<'EOF'
<!DOCTYPE html>
<html><head><meta charset="utf-8"><script src="../../Common/main.js"></script><script>
function ChangeFieldType(id, value) { document.getElementById(id).readOnly = (value != 0); }
function answer() {
  window.navigate('#_clear=ALL');
  document.getElementById('t1').value = 'dam';
  window.navigate('#_click=q1');
  setTimeout(answer, 300);
}
window.addEventListener('load', function () { Cmd('#_initEx1'); setTimeout(answer, 300); });
</script></head>
<body><input type="text" id="t1"><input type="image" id="i1" src="../../Common/mark_s.svg" alt="">
<img id="done" src="../../Common/mark_s.svg" alt=""></body></html>
EOF
printf '\tAgain\n' >>"$course/struct.zel"
sed -i "s|onload=\"Go('Introduction')\"|onload=\"Cmd('#_text=Again')\"|" "$course/Top/orv_top.htm"
grep -q "Cmd('#_text=Again')" "$course/Top/orv_top.htm" || e2e_fail "the demo's top page changed"

for signal in TERM HUP INT; do
  e2e_pictures_off
  rm -f "$stat"
  : >"$RUSQOR_CONSOLE_LOG"
  e2e_start
  e2e_wait_file "$stat" "$signal: the page's answers wrote no statistics" 30
  e2e_hold_lock "$stat"
  before=$(<"$stat")
  e2e_await_lock_wait "the statistics file's lock"
  # The wait runs to its limit and its error is shown; the page's next answer waits meanwhile.
  e2e_find_window "Application error" 30
  e2e_await_lock_wait "the statistics file's lock under the error box"
  kill -s "$signal" "$pid"
  e2e_wait_exit 5
  e2e_let_go
  ((exit_code == 0)) || e2e_fail "$signal: exit code $exit_code"
  [[ "$(<"$stat")" == "$before" ]] || e2e_fail "$signal: the statistics changed"
  [[ "$(e2e_registry_value 'Display Inline Images')" == no ]] || e2e_fail "$signal: the picture setting was not put back"
  leftovers=$(find "$TMPDIR" -name '*.part' -o -name 'run-*')
  [[ -z "$leftovers" ]] || e2e_fail "$signal: files were left: $leftovers"
  e2e_pass "SIG$signal ends the program at once while its statistics' writes give up on a stopped copy"
done
