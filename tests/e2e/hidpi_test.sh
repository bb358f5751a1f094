#!/usr/bin/env bash
# The program at scale factors 1 and 2 (QT_SCALE_FACTOR) on Xvfb screens of
# several sizes, with no window manager: its window must have the size the
# layout asks for, in device pixels (584x643 at scale 1, twice that at scale
# 2), centred on the screen; where the screen is smaller than that, the window
# is cut to fit and lies wholly on the screen, with the buttons still at its
# bottom: a click on "GuardedSuspension" there gives its 20 lines. A
# screenshot of each case goes to ARTIFACTS_DIR.
#
#   hidpi_test.sh FAST_PROGRAM WMCLOSE ARTIFACTS_DIR
#
# FAST_PROGRAM is the program with shortened pauses. Exits 77 (skipped) when a
# tool is missing.
set -uo pipefail
fast=$1 wmclose=$2 artifacts=$3

for tool in Xvfb xdotool xclip xwininfo import; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (tools/deps installs it)"; exit 77; }
done
mkdir -p "$artifacts"
work=$(mktemp -d)
xvfb_pid="" pid="" wid=""
cleanup() {
  stop_session
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $case_name: $*"
  [ -f "$work/program.log" ] && { echo "--- program output"; cat "$work/program.log"; }
  exit 1
}
source "$(dirname "$0")/xsession.sh"

# The memo's whole text, as a user copies it (scale 2: the memo's middle at
# logical (290, 200)).
memo_lines() {
  xdotool mousemove --window "$wid" 580 400 click 1 key ctrl+a ctrl+c
  timeout 10 xclip -o -selection clipboard 2>/dev/null | wc -l
}
memo_has_lines() { [ "$(memo_lines)" -eq "$1" ]; }

# case   screen      scale  expected window (device pixels)   click?
cases=(
  "scale-1            1280x1024  1  348 191 584 643   no"
  "scale-2            2560x2048  2  696 382 1168 1286 no"
  "scale-2-small      1280x1024  2  56 0 1168 1024    yes"
)
for row in "${cases[@]}"; do
  read -r case_name screen scale x y width height click <<<"$row"
  start_xvfb "$screen"
  start_program "$fast" QT_SCALE_FACTOR="$scale"
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  [ "$X,$Y,$WIDTH,$HEIGHT" = "$x,$y,$width,$height" ] ||
    fail "window at $X,$Y size ${WIDTH}x$HEIGHT, expected $x,$y size ${width}x$height on $screen"
  if [ "$click" = yes ]; then
    # GuardedSuspension's middle: logical (78, height - 39 + 16), doubled.
    xdotool mousemove --window "$wid" 156 $(( height - 2 * 23 )) click 1
    wait_for 60 memo_has_lines 20 || fail "expected 20 lines after a click at the bottom, memo has $(memo_lines)"
    xdotool key ctrl+End mousemove --window "$wid" 800 $(( height - 46 ))
  fi
  import -window "$wid" "$artifacts/hidpi-$case_name.png" || fail "no screenshot"
  close_program "$wmclose"
  stop_xvfb
  echo "$case_name on $screen: ${WIDTH}x$HEIGHT at $X,$Y; screenshot $artifacts/hidpi-$case_name.png"
done
echo "PASS"
