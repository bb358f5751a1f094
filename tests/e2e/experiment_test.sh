#!/usr/bin/env bash
# End-to-end test of an experiment in the real window, on its own Xvfb server
# (no window manager), driven from the keyboard as a learner would:
#
#   experiment_test.sh FAST_PROGRAM WMCLOSE ARTIFACTS_DIR [PICTURE] [bounded-buffer]
#
# F12 opens the monitors window; Ctrl+E there the experiment dialog; its
# variant is set to Notify in place of NotifyAll (ring 1, workers 2, clients
# 1, requests 3: the dialog's first numbers); Start (Alt+S) starts it as a run
# of its own, which the copied text (Ctrl+C) titles with what differs. Find a
# failure (Alt+F) searches; Replay step by step (Alt+B, pressed until the
# search has found its failure and the button takes it) starts the found
# schedule held at its start: time paused, the run titled "(replay of
# schedule N of the search)". F11 then steps it, each step told as the copied
# text's second line, until the stall: its line in the learner's words
# ("Stalled: ... wait ...") under the run in the copied text, and the banner
# across the window. A screenshot of the monitors window then goes to
# ARTIFACTS_DIR/ravelin-stall.png (and to PICTURE, when given). Closing exits 0.
# With "bounded-buffer" the pattern is Bounded Buffer (the list's third) and
# its variant one condition with Notify (its second), at the same numbers
# (consumers 2, producers 1): the stall names the condition both sides wait
# on, and the picture goes to ARTIFACTS_DIR/ravelin-buffer-stall.png.
# Exits 77 (skipped) when a tool is missing.
set -uo pipefail

fast=$1 wmclose=$2 artifacts=$3 picture=${4:-} pattern=${5:-worker-thread}
kind='Worker Thread' title='Notify in place of NotifyAll, ring 1, workers 2, clients 1' shot=ravelin-stall.png
if [ "$pattern" = bounded-buffer ]; then
  kind='Bounded Buffer' title='one condition with Notify, ring 1, consumers 2, producers 1' shot=ravelin-buffer-stall.png
fi

for tool in Xvfb xdotool xclip xwininfo import awk; do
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
  echo "FAIL: $*"
  [ -n "$wid" ] && import -window root "$artifacts/e2e-experiment-failure.png" 2>/dev/null &&
    echo "screen kept in $artifacts/e2e-experiment-failure.png"
  [ -f "$work/program.log" ] && { echo "--- program output"; cat "$work/program.log"; }
  exit 1
}

source "$(dirname "$0")/xsession.sh"  # wait_for, the X server, start_program, close_program
start_xvfb 1280x1024

start_program "$fast"
xdotool mousemove --window "$wid" 290 300 click 1 key F12  # into the memo, then its key
view=$(find_window 'Monitors$')
[ -n "$view" ] || fail "no window titled Ravelin — Monitors appeared, mapped, within 30 s"

copy_state() {  # the view's copied text, into $work/state
  xdotool windowraise "$view"
  xdotool windowfocus --sync "$view"
  # No click: a thread selected in the tree would be the one F11 moves (a fork).
  xdotool key ctrl+c
  timeout 10 xclip -o -selection clipboard >"$work/state" 2>/dev/null
}
# The experiment dialog, open and in front (Ctrl+E from the view's tree).
open_dialog() {
  copy_state
  xdotool key ctrl+e
  dialog=$(find_window '^Experiment$')
  [ -n "$dialog" ] || fail "Ctrl+E opened no window titled Experiment"
  to_dialog  # find_window waited for it to be mapped: only then can it take the focus
}
to_dialog() {  # the dialog in front, with the keyboard (no window manager gives it)
  xdotool windowraise "$dialog"
  xdotool windowfocus --sync "$dialog"
}

open_dialog
# The pattern (Bounded Buffer: the list's third); the variant, the list's
# second (Notify in place of NotifyAll, or one condition with Notify); the
# numbers as the dialog has them first.
[ "$pattern" = bounded-buffer ] && xdotool key alt+p Home Down Down
xdotool key alt+v Home Down
xdotool key alt+s
started() { copy_state && grep -qE "^$kind [0-9]+: $title" "$work/state"; }
wait_for 30 started || { cat "$work/state"; fail "no run titled \"$kind N: $title\""; }
echo "started: $(grep -E "^$kind [0-9]+: $title" "$work/state" | head -n1)"

# Find a failure, then Replay step by step once the search has found one.
open_dialog
xdotool key alt+f
replayed() {
  to_dialog
  xdotool key alt+b
  sleep 0.2  # paces the presses only (wait_for asks again): the test passes without it
  copy_state && grep -qE "^$kind [0-9]+: $title \(replay of schedule [0-9]+ of the search\)" "$work/state"
}
wait_for 120 replayed || { cat "$work/state"; fail "no replay of a found failure started"; }
run=$(grep -oE "^$kind [0-9]+: $title \(replay of schedule [0-9]+ of the search\)" "$work/state" | head -n1)
echo "replaying: $run"
to_dialog
xdotool key Escape  # the dialog closed: the view in full for the picture
head -n1 "$work/state" | grep -qx 'Time: paused, speed 1x' || fail "the replay is not held: \"$(head -n1 "$work/state")\""

# The replay's note under its rows ("  Stalled: ..."), if it has one.
note() {
  awk -v run="$run" '
    index($0, run) == 1 { on = 1; next }
    on && /^[^ ]/ { exit }
    on && /^  Stalled: / { print substr($0, 3); exit }' "$work/state"
}
last=""
presses=0
while [ -z "$(note)" ] && [ "$presses" -lt 200 ]; do
  xdotool windowfocus --sync "$view" key F11
  presses=$((presses + 1))
  told() {
    copy_state && step=$(sed -n 2p "$work/state") &&
      { { [ "${step#Last step: }" != "$step" ] && [ "$step" != "$last" ]; } || [ -n "$(note)" ]; }
  }
  step=""
  wait_for 15 told || { cat "$work/state"; fail "press $presses: no new step told"; }
  [ -n "$(note)" ] && break
  last=$step
  [ "$presses" -le 5 ] && echo "press $presses: $step"
done
stall=$(note)
[ -n "$stall" ] || { cat "$work/state"; fail "no stall after $presses presses"; }
grep -q ' wait' <<<"$stall" || fail "the stall names no waiter: \"$stall\""
echo "after $presses presses: $stall"

xdotool mousemove --window "$view" 1000 740  # off the views: no hover in the picture
sleep 0.5  # the view's next refresh, for the picture only: nothing is asserted on it
import -window "$view" "$artifacts/$shot" || fail "no screenshot"
echo "screenshot: $artifacts/$shot"
[ -n "$picture" ] && cp "$artifacts/$shot" "$picture"
close_program "$wmclose"
echo "closed: exit code 0 after ${last_exit_ms} ms"
echo "PASS"
