#!/usr/bin/env bash
# The program on Wayland, natively (Qt's wayland platform, no X server): a
# headless weston (weston --backend=headless-backend.so) is the compositor,
# in a private runtime folder (XDG_RUNTIME_DIR, mode 0700, as a session's).
# The window must come up: created with the title "Ravelin" and the app id
# io.github.ravelin.ravelin (its desktop entry's name), configured by the
# compositor and given its first picture (protocol trace, WAYLAND_DEBUG),
# with nothing else on the program's output: no warning, no error. A
# screenshot of the compositor's output goes to ARTIFACTS_DIR.
#
# No click is sent: weston 10's headless backend has no input device at all
# (it advertises no wl_seat; its fake seat serves only weston's own test
# module, which Debian does not ship), so nothing can press a button. The
# program is asked to quit the way a session asks it, with SIGTERM, and must
# end with exit code 0.
#
#   wayland_test.sh PROGRAM ARTIFACTS_DIR
#
# Exits 77 (skipped) when weston is not installed.
set -uo pipefail
program=$1 artifacts=$2
app_id=io.github.ravelin.ravelin

for tool in weston weston-info weston-screenshooter file; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (tools/deps installs weston)"; exit 77; }
done
mkdir -p "$artifacts"
work=$(mktemp -d)
weston_pid="" pid=""
cleanup() {
  [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null
  [ -n "$weston_pid" ] && kill "$weston_pid" 2>/dev/null && wait "$weston_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  for log in weston program.out program.err; do
    [ -s "$work/$log" ] && { echo "--- $log"; tail -n 40 "$work/$log"; }
  done
  exit 1
}
source "$(dirname "$0")/xsession.sh"  # wait_for

# --- the compositor
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
export WAYLAND_DISPLAY="ravelin-test-$$"
unset DISPLAY  # nothing may fall back to X
# --use-pixman renders into memory (the default renders nothing) and --debug
# lets weston-screenshooter read it.
weston --backend=headless-backend.so --use-pixman --width=1280 --height=1024 --no-config --idle-time=0 \
  --debug --socket="$WAYLAND_DISPLAY" >"$work/weston" 2>&1 &
weston_pid=$!
wait_for 20 test -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" || fail "weston did not start"
if weston-info 2>/dev/null | grep -q "interface: 'wl_seat'"; then
  echo "note: this weston offers a seat, but the test sends no input"
else
  echo "weston's headless backend offers no seat: no input can be sent, so no click"
fi

# --- the program
QT_QPA_PLATFORM=wayland WAYLAND_DEBUG=client "$program" >"$work/program.out" 2>"$work/program.err" &
pid=$!
# Shown: a buffer attached after the compositor's configure was acknowledged.
shown() { awk '/-> xdg_surface@[0-9]+\.ack_configure/ { acked = 1 } acked && /-> wl_surface@[0-9]+\.attach\(wl_buffer/ { found = 1 } END { exit !found }' "$work/program.err"; }
wait_for 30 shown || fail "the window was not shown"
grep -qF -- '-> xdg_toplevel@' "$work/program.err" || fail "no toplevel window"
grep -qE -- "-> xdg_toplevel@[0-9]+\.set_title\(\"Ravelin\"\)" "$work/program.err" || fail "no window titled Ravelin"
grep -qE -- "-> xdg_toplevel@[0-9]+\.set_app_id\(\"$app_id\"\)" "$work/program.err" || fail "the app id is not $app_id"

# A picture of the whole output, once the first frame is surely composited:
# the screenshot is taken on the compositor's next repaint.
(cd "$work" && timeout 20 weston-screenshooter) || fail "weston-screenshooter"
shot=$(ls "$work"/wayland-screenshot-*.png 2>/dev/null | head -n1)
[ -n "$shot" ] && file -b "$shot" | grep -q '^PNG image data, 1280 x 1024' || fail "no screenshot of the output"
mv "$shot" "$artifacts/wayland-window.png"
echo "screenshot: $artifacts/wayland-window.png"

# --- asked to quit
kill -TERM "$pid"
wait_for 10 eval '! kill -0 "$pid" 2>/dev/null' || fail "still running 10 s after SIGTERM"
wait "$pid"; rc=$?
pid=""
[ "$rc" -eq 0 ] || fail "exit code $rc after SIGTERM"
noise=$(grep -v '^\[' "$work/program.err"; cat "$work/program.out")
[ -z "$noise" ] || fail "the program said more than its protocol trace: $noise"
kill -0 "$weston_pid" 2>/dev/null || fail "weston ended with the program"
echo "came up as $app_id, quit with exit code 0"
echo "PASS"
