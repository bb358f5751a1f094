# Sourced by the end-to-end scripts that start the program on an X server of
# their own: bounded polling, the server itself and the program's window.
# The caller sets `work` (a private temporary folder, removed by its cleanup)
# and `fail` (prints its arguments, exits 1); what is started here is recorded
# in xvfb_pid, pid and wid, and its cleanup calls stop_session to end it.

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

# wait_for SECONDS COMMAND...: polls COMMAND every 50 ms until it succeeds or
# the time is up (then returns 1).
wait_for() {
  local seconds=$1; shift
  local deadline=$(( $(now_ms) + seconds * 1000 ))
  until "$@"; do
    [ "$(now_ms)" -ge "$deadline" ] && return 1
    sleep 0.05
  done
}

# start_xvfb WIDTHxHEIGHT: an Xvfb with one screen of that size on a display
# number it chooses (-displayfd), exported as DISPLAY. No window manager runs,
# so a window's geometry is exactly what the program asks for.
start_xvfb() {
  # A fresh file: a server started before this one left its number in it, and
  # the new server's shell truncates it only once it has been forked.
  rm -f "$work/display"
  Xvfb -displayfd 5 -screen 0 "$1x24" -nolisten tcp 5>"$work/display" 2>"$work/xvfb.log" &
  xvfb_pid=$!
  wait_for 20 test -s "$work/display" || { cat "$work/xvfb.log"; fail "Xvfb did not start"; }
  DISPLAY=":$(head -n1 "$work/display")"
  export DISPLAY
}

# stop_session: ends whatever this file started that is still running, the
# program first, then the X server; for the caller's cleanup.
stop_session() {
  [ -n "${pid:-}" ] && kill -9 "$pid" 2>/dev/null
  pid="" wid=""
  stop_xvfb
}

stop_xvfb() {
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  xvfb_pid=""
}

# viewable WINDOW: true once WINDOW is mapped (and so can take clicks).
# A search finds a window as soon as it has its title, which the program
# gives it before mapping it: a click sent in between lands on the root.
viewable() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }

# find_window TITLE_PATTERN: the program's window whose title matches, once
# mapped, on stdout (empty when none came within 30 s).
find_window() {
  local found
  found=$(timeout 30 xdotool search --sync --all --pid "$pid" --name "$1" | head -n1)
  [ -n "$found" ] && wait_for 30 viewable "$found" && echo "$found"
}

# start_program PROGRAM [ENV=VALUE...]: the program on the xcb platform, its
# output in $work/program.log; sets pid and wid, the window titled "Ravelin",
# mapped. With no window manager the keyboard follows the pointer until the
# program gives a window the focus itself (it does so for a window it opens
# later, such as the monitors window): so the scripts move the pointer into
# a window, or click it, before its keys.
start_program() {
  local program=$1; shift
  env QT_QPA_PLATFORM=xcb "$@" "$program" >"$work/program.log" 2>&1 &
  pid=$!
  wid=$(find_window '^Ravelin$')
  [ -n "$wid" ] || fail "no window titled Ravelin appeared, mapped, within 30 s"
}

# close_program WMCLOSE: closes the window as a window manager's close button
# does and checks that the program ends with exit code 0 within 10 s; sets
# last_exit_ms to how long it took to end.
close_program() {
  local rc start_ms
  start_ms=$(now_ms)
  "$1" "$wid" || fail "could not send WM_DELETE_WINDOW"
  wait_for 10 eval '! kill -0 "$pid" 2>/dev/null' || fail "still running 10 s after the close"
  last_exit_ms=$(( $(now_ms) - start_ms ))
  wait "$pid"; rc=$?
  pid="" wid=""
  [ "$rc" -eq 0 ] || fail "exit code $rc after the close"
}
