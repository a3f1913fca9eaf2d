#!/usr/bin/env bash
# Two copies of the program on the demo course for one user, side by side on the phonetics page,
# record at the same moment: one hears the word spoken, the other silence. Each marks its own
# recording: the first gets a mark, the second "no speech", and each working folder holds its own
# recording. Then one copy is killed (SIGKILL) while the other records, and a third copy starts:
# the third removes the killed copy's working folder and leaves the recording one's, whose
# recording ends with its marks. The two left end in order and leave no working folder behind.
# Usage: two_copies_recording.sh <program> <source dir>
set -euo pipefail
source "$(dirname "$0")/lib/common.bash"
e2e_under_xvfb "$@"
e2e_begin "$@"
temp="$TMPDIR/rusqor-$(id -u)/Morvaneth/rusqor"
espeak-ng -v ru+m3 -s 150 -w "$work/learner.wav" "дом"
sed -i "s|onload=\"Go('Introduction')\"|onload=\"Cmd('#_text=Phonetics')\"|" "$course/Top/orv_top.htm"
grep -q "Cmd('#_text=Phonetics')" "$course/Top/orv_top.htm" || e2e_fail "the demo's top page changed"

# There is no window manager to place the copies' windows, which open in the same place: the
# newest is moved from there (a top-level window of the title at that point) to its own corner.
cat >"$work/move_window.py" <<'PY'
import ctypes, sys
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
                         ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)), ctypes.POINTER(ctypes.c_uint)]
x.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]
x.XGetGeometry.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong)] + \
    [ctypes.POINTER(ctypes.c_int)] * 2 + [ctypes.POINTER(ctypes.c_uint)] * 4
x.XMoveWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int]
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
title, fx, fy, tx, ty = sys.argv[1].encode(), *map(int, sys.argv[2:6])
d = x.XOpenDisplay(None)
root, parent = ctypes.c_ulong(), ctypes.c_ulong()
children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
x.XQueryTree(d, x.XDefaultRootWindow(d), ctypes.byref(root), ctypes.byref(parent), ctypes.byref(children),
             ctypes.byref(count))
for i in range(count.value):
    name = ctypes.c_char_p()
    if not x.XFetchName(d, children[i], ctypes.byref(name)) or name.value != title:
        continue
    wx, wy, sizes = ctypes.c_int(), ctypes.c_int(), [ctypes.c_uint() for _ in range(4)]
    x.XGetGeometry(d, children[i], ctypes.byref(root), ctypes.byref(wx), ctypes.byref(wy), *map(ctypes.byref, sizes))
    if (wx.value, wy.value) == (fx, fy):
        x.XMoveWindow(d, children[i], tx, ty)
        x.XSync(d, 0)
        sys.exit(0)
sys.exit(1)
PY

copies=()
trap 'kill "${copies[@]}" 2>/dev/null || true; e2e_cleanup' EXIT
# Starts a copy with its own console log and sound source; sets pid.
start_copy() {
  (cd "$course" && RUSQOR_CONSOLE_LOG="$work/console_$1.log" RUSQOR_AUDIO_SOURCE="$2" exec ./rusqor) \
    >"$work/program_$1.log" 2>&1 &
  pid=$!
  copies+=("$pid")
}
# Moves the newest copy's window from where windows open to x,y; sets the page's layout (see
# lib/phonetics_page.bash) in the variables named after the copy.
place_copy() {
  local name=$1 x=$2 y=$3 moved=0
  for _ in $(seq 300); do
    if python3 "$work/move_window.py" "Rusqor demo course" "$opens_x" "$opens_y" "$x" "$y"; then
      moved=1
      break
    fi
    kill -0 "$pid" 2>/dev/null || e2e_fail "copy $name ended at its start"
    sleep 0.1
  done
  ((moved)) || e2e_fail "the window of copy $name did not open"
  local main_left=$((x + 224)) main_top=$((y + 90))
  local page_top=$((main_top + 28))
  eval "bar_$name=$((main_top + 14)) record_$name=$((main_left + 135)) word_x_$name=$((main_left + 36))"
  eval "word_y_$name=$((page_top + 20)) model_x_$name=$((main_left + 17)) model_y_$name=$((page_top + 91))"
  eval "mark_x_$name=$((main_left + 17)) mark_y_$name=$((page_top + 304))"
}
# Clicks the copy's first word until its model picture is drawn (black line along its middle).
show_model() {
  local x="model_x_$1" y="model_y_$1" wx="word_x_$1" wy="word_y_$1"
  e2e_wait_colour "$((${!x} + 200))" "$((${!y} + 50))" FFFFFF "copy $1's empty model picture"
  e2e_retry_until_colour $((${!x} + 395)) $((${!y} + 50)) 000000 "copy $1's model picture" 30 \
    "$xdrive" click "${!wx}" "${!wy}"
}
record() {
  local x="record_$1" y="bar_$1"
  "$xdrive" click "${!x}" "${!y}"
}
# Waits for the copy's valuation of its recording.
valuated() { RUSQOR_CONSOLE_LOG="$work/console_$1.log" e2e_wait_log "Test: Valuation>>" "copy $1's valuation" 30; }
run_folder_of() { find "$temp" -maxdepth 1 -name "run-$1-*"; }

start_copy A "filesrc location=$work/learner.wav ! wavparse"
a=$pid
e2e_find_window "Rusqor demo course"
opens_x=$win_x opens_y=$win_y
place_copy A 0 0
show_model A
start_copy B "audiotestsrc is-live=true wave=silence"
b=$pid
place_copy B 480 426
show_model B

record A
record B
pid=$a
valuated A
pid=$b
valuated B
grep -q "no speech" "$work/console_B.log" || e2e_fail "the copy that recorded silence found speech"
! grep -q "no speech" "$work/console_A.log" || e2e_fail "the copy that recorded the word found no speech"
# The first copy's word is marked in a mark colour, the silent one's segment stays grey.
e2e_wait_colour $((mark_x_A + 200)) $((mark_y_A + 7)) FF0000,808000,008000,0000FF "copy A's mark picture"
e2e_wait_colour $((mark_x_B + 200)) $((mark_y_B + 7)) 808080 "copy B's mark picture"
folder_a=$(run_folder_of "$a") folder_b=$(run_folder_of "$b")
[[ -n "$folder_a" && -n "$folder_b" && "$folder_a" != "$folder_b" ]] || e2e_fail "the copies share a working folder"
for folder in "$folder_a" "$folder_b"; do
  [[ -s "$folder/orv_rec.wav" ]] || e2e_fail "no recording in $folder"
done
cmp -s "$folder_a/orv_rec.wav" "$folder_b/orv_rec.wav" && e2e_fail "both copies hold the same recording"
e2e_pass "two copies recording at once each mark their own recording"

# The second copy is killed while the first records; a third one starts meanwhile.
: >"$work/console_A.log"
record A
kill -KILL "$b"
wait "$b" 2>/dev/null || true
pid=$a
RUSQOR_CONSOLE_LOG="$work/console_A.log" e2e_wait_log "Test: StartRecord" "copy A's second recording"
start_copy C "audiotestsrc is-live=true"
c=$pid
pid=$a
valuated A
for _ in $(seq 300); do
  [[ -n "$(run_folder_of "$c")" ]] && break
  kill -0 "$c" 2>/dev/null || e2e_fail "the third copy ended at its start"
  sleep 0.1
done
[[ -n "$(run_folder_of "$c")" ]] || e2e_fail "the third copy made no working folder"
[[ ! -e "$folder_b" ]] || e2e_fail "the killed copy's working folder was left after the third copy's start"
[[ -s "$folder_a/orv_rec.wav" ]] || e2e_fail "the recording copy's working folder lost its recording"
grep -q "no speech" "$work/console_A.log" && e2e_fail "the recording copy's second recording found no speech"
e2e_pass "a copy killed while another records: the third copy's start removes only its folder"

for copy in "$a" "$c"; do
  kill -TERM "$copy"
  pid=$copy
  e2e_wait_exit 30
  ((exit_code == 0)) || e2e_fail "a copy ended with code $exit_code"
done
left=$(find "$temp" -name 'run-*')
[[ -z "$left" ]] || e2e_fail "left behind: $left"
e2e_pass "the copies left end in order"
