#!/usr/bin/env bash
# End-to-end tests of the program in a real X window, on its own Xvfb server
# (no window manager), driven as a user drives it: xdotool clicks the
# buttons, the memo is read back through the clipboard (click into it,
# ctrl+a, ctrl+c, xclip), and the window is closed with WM_DELETE_WINDOW.
#
#   e2e_test.sh window|exit|monitors|time|code|steps FAST_PROGRAM PROGRAM WMCLOSE ARTIFACTS_DIR
#
# window: one GuardedSuspension run gives its 20 lines and one WorkerThread run
#         its 120, exactly; a screenshot goes to ARTIFACTS_DIR; closing exits 0.
# exit:   closing mid-run (5 + 5 runs of PROGRAM with its real pauses) exits 0
#         (its delay is printed; a hang fails after 10 s), 20 times in 20;
#         so does closing after 100 WorkerThread clicks have left 500
#         workers parked.
# monitors: after a WorkerThread run, F12 opens "Ravelin — Monitors"; its
#         Ctrl+C copy shows Worker-0 to Worker-4 waiting and the ring at 0/5;
#         Ctrl+S there opens the "Save trace" dialog proposing
#         ravelin-trace.json, and the file typed into it holds the run as a
#         trace (its threads named, its wake-ups as flows); a screenshot of
#         both windows goes to ARTIFACTS_DIR; closing the main window with the
#         view open exits 0.
# time:   F8 mid-run (PROGRAM, real pauses) stops the log; each F10 adds at
#         most a line or two; F8 again completes all 120 lines, in order; a
#         close while paused exits 0.
# code:   after a WorkerThread run, Ctrl+Shift+C in the monitors window copies
#         the code view's marked lines: all five workers on the waiting line
#         of takeRequest (its number read from the source file). Then a
#         real-pace run started with time paused (F8) and let go once to the
#         next pauses (F10): the three clients stand on the line of their
#         pause; a screenshot of the monitors window, paused, goes to
#         ARTIFACTS_DIR.
# steps:  a real-pace Worker Thread run paused with F8, then F11 ten times,
#         from the main window and the monitors window in turn: each press
#         adds at most one log line, the copied text's second line says
#         which thread made which call ("Last step: ..."), and among the
#         threads' rows only that thread's and those of the threads its call
#         woke change (a held pause's time left aside); a screenshot of the
#         monitors window with its list of steps goes to ARTIFACTS_DIR. Then
#         F8 lets the run end (its 120 lines), and Ctrl+R in the monitors
#         window replays it: its 120 lines again, in the same order.
# FAST_PROGRAM is the program with shortened pauses. Exits 77 (skipped) when a
# tool is missing.
set -uo pipefail

mode=$1 fast=$2 real=$3 wmclose=$4 artifacts=$5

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
  [ -n "$wid" ] && import -window root "$artifacts/e2e-$mode-failure.png" 2>/dev/null &&
    echo "screen kept in $artifacts/e2e-$mode-failure.png"
  [ -f "$work/program.log" ] && { echo "--- program output"; cat "$work/program.log"; }
  exit 1
}

source "$(dirname "$0")/xsession.sh"  # wait_for, the X server, start_program, close_program
start_xvfb 1280x1024

# The client area's layout: buttons at (8,604) and (156,604), 141x32.
click_button() {  # click_button GuardedSuspension|WorkerThread [times]
  local x=78
  [ "$1" = WorkerThread ] && x=226
  xdotool mousemove --window "$wid" "$x" 620 click --repeat "${2:-1}" --delay 40 1
}

# The memo's whole text, as a user copies it, into $work/memo.
read_memo() {
  xdotool mousemove --window "$wid" 290 300 click 1 key ctrl+a ctrl+c
  timeout 10 xclip -o -selection clipboard >"$work/memo" 2>/dev/null
}

# Every memo line ends with a line break, so lines = line breaks.
memo_has_lines() { read_memo && [ "$(wc -l <"$work/memo")" -eq "$1" ]; }

# Scenario threads: those that carry the program's own name, less the main
# thread (Qt's threads name themselves, and its thread pool comes and goes).
scenario_threads() {
  local name
  name=$(cat "/proc/$pid/comm" 2>/dev/null) || { echo 0; return; }
  echo $(( $(cat /proc/"$pid"/task/*/comm 2>/dev/null | grep -cxF "$name") - 1 ))
}
scenario_threads_at_least() { [ "$(scenario_threads)" -ge "$1" ]; }
scenario_threads_exactly() { [ "$(scenario_threads)" -eq "$1" ]; }

# Closes the window and checks the program exits 0. How long that took is
# reported, not asserted (timings belong to measurements); a program still
# running 10 s after the close has hung.
close_window() { close_program "$wmclose"; }

# --- what a run must show, line for line
# The 20 lines of one Guarded Suspension run: A's requests No.0..9 in order,
# B's handling lines (four tabs) No.0..9 in order, each after its request.
check_guarded_suspension() {
  awk '
    $0 == sprintf("A requests [ Request No.%d ]", req)                       { req++; next }
    req > handled && $0 == sprintf("\t\t\t\tB handles [ Request No.%d ]", handled) { handled++; next }
    { printf "unexpected line %d: \"%s\"\n", NR, $0; bad = 1; exit }
    END { if (!bad && (NR != 20 || req != 10 || handled != 10)) { print NR " lines"; bad = 1 } exit bad }' "$1"
}

# The 120 lines of one Worker Thread run: each client ("A", tab "B", two tabs
# "C") requests No.0..19 in order, and each request is executed exactly once
# (five tabs, "Worker-0".."Worker-4"), after its request line.
check_worker_thread() {
  awk '
    BEGIN { name[1] = "A"; name[2] = "\tB"; name[3] = "\t\tC" }
    {
      for (c = 1; c <= 3; c++)
        if ($0 == sprintf(" requests [%s No.%d ]", name[c], made[c])) {
          state[sprintf("[%s No.%d ]", name[c], made[c])] = "requested"; made[c]++; next
        }
      if (match($0, /^\t\t\t\t\tWorker-[0-4] executes /)) {
        key = substr($0, RLENGTH + 1)
        if (state[key] == "requested") { state[key] = "executed"; executed++; next }
      }
      printf "unexpected line %d: \"%s\"\n", NR, $0; bad = 1; exit
    }
    END {
      if (!bad && (NR != 120 || made[1] != 20 || made[2] != 20 || made[3] != 20 || executed != 60)) {
        print NR " lines, " executed " executions"; bad = 1
      }
      exit bad
    }' "$1"
}

case "$mode" in
window)
  start_program "$fast"
  click_button GuardedSuspension
  wait_for 60 memo_has_lines 20 || fail "expected 20 lines after GuardedSuspension, memo has $(wc -l <"$work/memo")"
  check_guarded_suspension "$work/memo" || fail "GuardedSuspension lines"

  click_button WorkerThread
  wait_for 60 memo_has_lines 140 || fail "expected 20 + 120 lines after WorkerThread, memo has $(wc -l <"$work/memo")"
  head -n 20 "$work/memo" >"$work/gs"
  tail -n +21 "$work/memo" >"$work/wt"
  check_guarded_suspension "$work/gs" || fail "GuardedSuspension lines changed"
  check_worker_thread "$work/wt" || fail "WorkerThread lines"

  # Collapse the selection and leave the buttons, for a clean picture.
  xdotool key ctrl+End mousemove --window "$wid" 400 620
  import -window "$wid" "$artifacts/ravelin-window.png" || fail "no screenshot"
  echo "screenshot: $artifacts/ravelin-window.png"
  close_window
  echo "closed with exit code 0 after ${last_exit_ms} ms"
  ;;
exit)
  for try in $(seq 1 20); do
    start_program "$real"
    click_button GuardedSuspension 5
    click_button WorkerThread 5
    # 5 x 2 + 5 x 8 scenario threads; with pauses of up to a second they are mid-run.
    wait_for 10 scenario_threads_at_least 50 || fail "try $try: runs did not start ($(scenario_threads) threads)"
    close_window
    echo "try $try: exit code 0, ${last_exit_ms} ms after the close"
  done

  start_program "$fast"
  click_button WorkerThread 100
  wait_for 120 memo_has_lines 12000 || fail "expected 12000 lines after 100 WorkerThread runs, memo has $(wc -l <"$work/memo")"
  # Every request line of every client exactly 100 times, every execution too.
  sed -E 's/^(\t{5})Worker-[0-4] /\1Worker /' "$work/memo" | sort | uniq -c |
    awk '$1 != 100 { bad = 1 } END { exit bad || NR != 120 }' || fail "100 runs did not give each line 100 times"
  # The clients have ended; the workers stay.
  wait_for 30 scenario_threads_exactly 500 || fail "expected 500 parked workers, found $(scenario_threads) threads"
  close_window
  echo "500 parked workers: exit code 0 after ${last_exit_ms} ms"
  ;;
monitors)
  start_program "$fast"
  click_button WorkerThread
  wait_for 60 memo_has_lines 120 || fail "expected 120 lines after WorkerThread, memo has $(wc -l <"$work/memo")"
  # The memo has the focus (read_memo clicked into it): F12 opens the view.
  xdotool key F12
  view=$(find_window 'Monitors$')
  [ -n "$view" ] || fail "no window titled Ravelin — Monitors appeared, mapped, within 30 s"
  [ "$(xdotool getwindowname "$view")" = "Ravelin — Monitors" ] || fail "view titled \"$(xdotool getwindowname "$view")\""
  # Copies the view's state (click into it, ctrl+c) into $work/state.
  copy_state() {
    xdotool mousemove --window "$view" 200 200 click 1 key ctrl+c
    timeout 10 xclip -o -selection clipboard >"$work/state" 2>/dev/null
  }
  # The run's pool parked: ring 0/5, the monitor free, all five listed as waiting.
  pool_parked() {
    copy_state || return 1
    grep -qx '  channel ring 0/5; monitor free; waiting: Worker-[0-4], Worker-[0-4], Worker-[0-4], Worker-[0-4], Worker-[0-4]; entering: none' "$work/state" || return 1
    for k in 0 1 2 3 4; do
      grep -qE "^  Worker-$k, waiting, executed [0-9]+(, last woken by [A-Za-z0-9-]+ \(Notify(All)?\))?\$" "$work/state" || return 1
      grep -q "waiting: .*Worker-$k" "$work/state" || return 1
    done
  }
  wait_for 30 pool_parked || { echo "--- copied"; cat "$work/state"; fail "the view does not show the parked pool"; }
  head -n1 "$work/state" | grep -qx 'Time: running, speed 1x' || fail "first line \"$(head -n1 "$work/state")\""
  sed -n 2p "$work/state" | grep -qx 'Worker Thread 1' || fail "second line \"$(sed -n 2p "$work/state")\""
  for client in A B C; do
    grep -qE "^  $client, ended, put 20(, last woken by Worker-[0-4] \(NotifyAll\))?\$" "$work/state" ||
      fail "client $client not shown ended with 20 put"
  done

  # Save trace as a user does: Ctrl+S in the view, the dialog's proposed
  # name, a path typed over it, Enter.
  xdotool mousemove --window "$view" 200 100 click 1 key ctrl+s
  dialog=$(find_window '^Save trace$')
  [ -n "$dialog" ] || fail "Ctrl+S opened no dialog titled Save trace"
  # Mapped is not yet ready: the name field is focused, its proposed name
  # selected, once the dialog has taken the keyboard; until then Ctrl+C
  # copies nothing (or what the view copied last), so it is asked again.
  proposed=""
  proposes() {
    xdotool key --window "$dialog" ctrl+c
    proposed=$(timeout 10 xclip -o -selection clipboard 2>/dev/null)
    [ "$proposed" = ravelin-trace.json ]
  }
  wait_for 10 proposes || fail "the Save trace dialog's Ctrl+C gave \"$proposed\", not its proposed ravelin-trace.json"
  xdotool key --window "$dialog" ctrl+a
  xdotool type --window "$dialog" --delay 5 "$work/saved/ravelin-trace.json"
  mkdir -p "$work/saved"
  xdotool key --window "$dialog" Return
  wait_for 30 test -s "$work/saved/ravelin-trace.json" || fail "no trace saved"
  python3 - "$work/saved/ravelin-trace.json" <<'PY' || fail "the saved trace"
import json, sys
events = json.load(open(sys.argv[1]))["traceEvents"]
names = {(e["pid"], e["tid"]): e["args"]["name"] for e in events if e.get("name") == "thread_name"}
procs = {e["pid"]: e["args"]["name"] for e in events if e.get("name") == "process_name"}
run = [pid for pid, title in procs.items() if title == "Worker Thread 1"]
assert len(run) == 1, procs
threads = sorted(name for (pid, tid), name in names.items() if pid == run[0])
assert threads == sorted(["Worker-%d" % k for k in range(5)] + ["A", "B", "C"]), threads
lines = [e["name"] for e in events if e.get("cat") == "log"]
assert len(lines) == 120, len(lines)
starts = {e["id"]: e for e in events if e["ph"] == "s"}
ends = {e["id"]: e for e in events if e["ph"] == "f"}
assert starts and starts.keys() == ends.keys(), "flows without both ends"
print("saved trace: %d threads of Worker Thread 1, %d log lines, %d wake-ups as flows" % (len(threads), len(lines), len(starts)))
PY
  import -window root "$artifacts/ravelin-monitors.png" || fail "no screenshot"
  echo "screenshot: $artifacts/ravelin-monitors.png"
  wid=$(xdotool search --all --pid "$pid" --name '^Ravelin$' | head -n1)
  close_window
  echo "closed with the view open: exit code 0 after ${last_exit_ms} ms"
  ;;
time)
  # The real pauses: a Worker Thread run lasts seconds, long enough to hold.
  start_program "$real"
  click_button WorkerThread
  wait_for 30 eval 'read_memo && [ "$(wc -l <"$work/memo")" -ge 10 ]' || fail "the run did not start"
  # The memo has the focus (read_memo clicked into it): F8 pauses. Lines
  # already on their way still come, then none: the count holds still.
  xdotool key F8
  lines() { read_memo && wc -l <"$work/memo"; }
  # Settled is stillness, which only time shows: nothing on screen says that
  # every thread has reached its hold. The threads' calls between holds take
  # microseconds, so half a second without a new line is ample; the reads
  # are retried by wait_for until they agree.
  settled() {  # the memo's line count, once two reads half a second apart agree
    local a b
    a=$(lines); sleep 0.5; b=$(lines)
    [ "$a" = "$b" ] && echo "$b"
  }
  held=""
  wait_for 10 eval 'held=$(settled) && [ -n "$held" ]' || fail "the log did not stop after F8"
  # Not a wait: the test passes without it. It gives a clock that wrongly
  # still ran the time to show it, longer than any pause, by adding lines.
  sleep 1.5
  [ "$(lines)" -eq "$held" ] || fail "paused at $held lines, yet the log went on to $(lines)"
  echo "paused: the log stopped at $held lines"
  # Each F10 lets one pause end; its thread goes on to its next pause, with
  # whoever it wakes: a line or two at a time, never a run's worth.
  before=$held
  for step in 1 2 3 4 5 6; do
    xdotool key F10
    now=""
    wait_for 10 eval 'now=$(settled) && [ -n "$now" ]' || fail "the log did not settle after step $step"
    [ "$now" -le $((before + 2)) ] || fail "step $step added $((now - before)) lines"
    echo "step $step: $before -> $now lines"
    before=$now
  done
  [ "$before" -gt "$held" ] || fail "six steps added no line"
  [ "$before" -lt 120 ] || fail "the run ended while stepping"
  xdotool key F8
  wait_for 60 memo_has_lines 120 || fail "expected 120 lines after resuming, memo has $(wc -l <"$work/memo")"
  check_worker_thread "$work/memo" || fail "WorkerThread lines after pause, steps and resume"
  echo "resumed: all 120 lines, each client's in order, each request executed once"
  # Paused mid-run again, then closed: exits 0 at once.
  click_button WorkerThread
  wait_for 30 eval 'read_memo && [ "$(wc -l <"$work/memo")" -ge 125 ]' || fail "the second run did not start"
  xdotool key F8
  close_window
  echo "closed while paused: exit code 0 after ${last_exit_ms} ms"
  ;;
past)
  # A real-pace Worker Thread run, paused mid-run so the present holds still;
  # a click on the timeline puts its cursor at an earlier moment of the run.
  start_program "$real"
  click_button WorkerThread
  wait_for 30 eval 'read_memo && [ "$(wc -l <"$work/memo")" -ge 30 ]' || fail "the run did not get going"
  xdotool key F12  # the memo has the focus (read_memo clicked into it)
  view=$(find_window 'Monitors$')
  [ -n "$view" ] || fail "no window titled Ravelin — Monitors appeared, mapped, within 30 s"
  # Not a wait: the run's 30 lines above are what the assertions need (the
  # test passes without it); a second more of the run fills the timeline's
  # picture.
  sleep 1
  xdotool key F8
  copy_view() {  # the view's text (a click on the tree, Ctrl+C) into $work/$1
    xdotool mousemove --window "$view" 200 150 click 1 key ctrl+c
    timeout 10 xclip -o -selection clipboard >"$work/$1" 2>/dev/null
  }
  # Stillness over half a second, retried until seen (see settled in the time test).
  still() { copy_view a && sleep 0.5 && copy_view present && cmp -s "$work/a" "$work/present"; }
  wait_for 20 still || fail "the paused view did not hold still"
  head -n1 "$work/present" | grep -qx 'Time: paused, speed 1x' || fail "present's first line \"$(head -n1 "$work/present")\""
  # The timeline follows the run, fitted: halfway across its picture is
  # about halfway through what the run has done so far.
  xdotool mousemove --window "$view" 420 520 click 1
  copy_view past
  first=$(head -n1 "$work/past")
  [[ "$first" =~ ^Time:\ paused,\ speed\ 1x,\ showing\ [0-9]+\.[0-9]{3}\ s$ ]] || fail "first line \"$first\""
  tail -n +2 "$work/past" >"$work/past-body"
  tail -n +2 "$work/present" >"$work/present-body"
  ! cmp -s "$work/past-body" "$work/present-body" || fail "the tree shows the present at a past moment"
  grep -q '^Worker Thread 1$' "$work/past" || fail "the run is not in the past moment's text"
  echo "$first"
  diff "$work/present-body" "$work/past-body" | head -n 12
  sleep 0.3  # the bar and the cursor drawn, for the picture only: nothing is asserted on it
  import -window "$view" "$artifacts/ravelin-past.png" || fail "no screenshot"
  echo "screenshot: $artifacts/ravelin-past.png"
  # Esc: the present again, exactly as it was (time is still paused).
  xdotool key Escape
  copy_view again
  cmp -s "$work/again" "$work/present" || { diff "$work/present" "$work/again"; fail "Esc did not bring back the present"; }
  echo "Esc: the present again"
  xdotool key F8
  wid=$(xdotool search --all --pid "$pid" --name '^Ravelin$' | head -n1)
  close_window
  ;;
code)
  source_cpp="$(cd "$(dirname "$0")/../.." && pwd)/scenarios/uWorkerThread.cpp"
  # The line numbers from the source itself, the text as written.
  wait_line=$(grep -nF 'while (FiCount <= 0) Wait();' "$source_cpp" | head -n1 | cut -d: -f1)
  pause_line=$(grep -nF 'Pause(kClientPauseMs);' "$source_cpp" | head -n1 | cut -d: -f1)
  [ -n "$wait_line" ] && [ -n "$pause_line" ] || fail "the waiting and pause lines are not in $source_cpp"
  open_monitors() {
    xdotool key F12
    view=$(find_window 'Monitors$')
    [ -n "$view" ] || fail "no window titled Ravelin — Monitors appeared, mapped, within 30 s"
  }
  copy_code() {  # the code view's marked lines, as Ctrl+Shift+C copies them, into $work/code
    xdotool mousemove --window "$view" 200 200 click 1 key ctrl+shift+c
    timeout 10 xclip -o -selection clipboard >"$work/code" 2>/dev/null
  }
  expected_parked="Worker Thread 1
uWorkerThread.cpp:$wait_line:    while (FiCount <= 0) Wait();  <- Worker-0, Worker-1, Worker-2, Worker-3, Worker-4"
  parked() { copy_code && [ "$(cat "$work/code")" = "$expected_parked" ]; }

  start_program "$fast"
  click_button WorkerThread
  wait_for 60 memo_has_lines 120 || fail "expected 120 lines after WorkerThread, memo has $(wc -l <"$work/memo")"
  open_monitors
  wait_for 30 parked || { echo "--- copied"; cat "$work/code"; fail "the code view does not show the pool on its wait"; }
  echo "parked: $(tail -n1 "$work/code")"
  close_window

  # Real pauses, held from the start: time paused before the click, so each
  # thread stops before its first call; F10 then lets every held thread go on
  # to its next pause, the clients to theirs after one put each (3 puts: the
  # ring of 5 cannot fill). Pausing mid-run instead raced the run: the
  # clients outpace the workers, and under load the F8 came after the ring
  # had filled, with clients waiting in their put, not at their pause.
  start_program "$real"
  xdotool mousemove --window "$wid" 290 300 click 1 key F8  # into the memo, then its key
  open_monitors
  time_paused() {  # the view's copied text (Ctrl+C) begins "Time: paused"
    xdotool mousemove --window "$view" 200 200 click 1 key ctrl+c
    timeout 10 xclip -o -selection clipboard 2>/dev/null | head -n1 | grep -qx 'Time: paused, speed 1x'
  }
  wait_for 10 time_paused || fail "F8 did not pause time before the run"
  all_held() {  # every thread of the run marked where it holds, before F10 lets them go
    copy_code || return 1
    grep -qE '<- A, B, C$' "$work/code" && [ "$(grep -oE 'Worker-[0-4]' "$work/code" | sort -u | wc -l)" -eq 5 ]
  }
  xdotool windowraise "$wid"
  click_button WorkerThread
  xdotool windowraise "$view"
  wait_for 30 all_held || { echo "--- copied"; cat "$work/code"; fail "the run's threads are not all held at their first calls"; }
  xdotool key F10  # in the view, where copy_code clicked
  clients_paused() {
    copy_code || return 1
    grep -qxF "uWorkerThread.cpp:$pause_line:        Pause(kClientPauseMs);  <- A, B, C" "$work/code"
  }
  wait_for 30 clients_paused || { echo "--- copied"; cat "$work/code"; fail "the clients do not stand at their pause"; }
  sleep 0.5  # the view's next refresh, for the picture only: nothing is asserted on it
  import -window "$view" "$artifacts/ravelin-code.png" || fail "no screenshot"
  echo "paused: $(grep -F "<- A, B, C" "$work/code")"
  echo "screenshot: $artifacts/ravelin-code.png"
  wid=$(xdotool search --all --pid "$pid" --name '^Ravelin$' | head -n1)
  close_window
  ;;
steps)
  start_program "$real"
  click_button WorkerThread
  # The view first, so the timeline fits the run before time stops.
  xdotool key F12
  view=$(find_window 'Monitors$')
  [ -n "$view" ] || fail "no window titled Ravelin — Monitors appeared, mapped, within 30 s"
  # With no window manager the monitors window lies over the main window:
  # each is raised before it is clicked.
  main_memo() { xdotool windowraise "$wid" && read_memo; }
  wait_for 30 eval 'main_memo && [ "$(wc -l <"$work/memo")" -ge 6 ]' || fail "the run did not start"
  xdotool key F8  # the memo has the focus: the main window's key
  copy_state() {  # the view's copied text, into $work/state
    xdotool windowraise "$view"
    # A click on the tree below its rows: the focus goes to the tree and no
    # row is selected, so F11 moves the thread the gate chooses (a selected
    # thread that cannot move would move nothing, and say why).
    xdotool mousemove --window "$view" 200 300 click 1 key ctrl+c
    timeout 10 xclip -o -selection clipboard >"$work/state" 2>/dev/null
  }
  # The threads' rows ("  Worker-2, waiting, executed 3"), a held pause's time left left out, into $1.
  thread_rows() { grep -E '^  [^ ,]+, ' "$work/state" | sed -E 's/, [0-9]+\.[0-9]+ s left//' >"$1"; }
  # Stillness over half a second, retried until seen (see settled in the time test).
  settled_state() {  # the copied text, once two copies half a second apart agree
    copy_state && cp "$work/state" "$work/state.a" && sleep 0.5 && copy_state && cmp -s "$work/state" "$work/state.a"
  }
  wait_for 15 settled_state || fail "the view did not settle after F8"
  last_step=""
  for press in 1 2 3 4 5 6 7 8 9 10; do
    thread_rows "$work/before"
    lines=$(main_memo && wc -l <"$work/memo")
    # Even presses from the monitors window (copy_state leaves the focus in its tree), odd ones from the main window.
    [ $((press % 2)) -eq 0 ] && copy_state
    xdotool key F11
    told() { settled_state && step=$(sed -n 2p "$work/state") && [ "${step#Last step: }" != "$step" ] && [ "$step" != "$last_step" ]; }
    step=""
    wait_for 15 told || { cat "$work/state"; fail "press $press: no new step told"; }
    last_step=$step
    thread_rows "$work/after"
    now=$(main_memo && wc -l <"$work/memo")
    [ "$now" -le $((lines + 1)) ] || fail "press $press added $((now - lines)) lines"
    mover=$(sed -E 's/^Last step: ([^ ]+) .*/\1/' <<<"$step")
    woke=$(sed -nE 's/.*, woke (.*)$/\1/p' <<<"$step" | sed 's/, /\n/g')
    grep -qE "^  $mover, " "$work/after" || fail "press $press: \"$step\" names no thread of the run"
    changed=$(awk -F', ' 'NR == FNR { before[$1] = $0; next } before[$1] != $0 { sub(/^  /, "", $1); print $1 }' \
      "$work/before" "$work/after")
    for thread in $changed; do
      [ "$thread" = "$mover" ] || grep -qxF "$thread" <<<"$woke" ||
        { diff "$work/before" "$work/after"; fail "press $press: $thread's row changed at \"$step\""; }
    done
    echo "press $press: $step; rows changed: $(echo $changed); lines $lines -> $now"
  done
  xdotool windowraise "$view"
  sleep 0.5  # the view's next refresh, for the picture only: nothing is asserted on it
  import -window "$view" "$artifacts/ravelin-steps.png" || fail "no screenshot"
  echo "screenshot: $artifacts/ravelin-steps.png"

  main_memo
  xdotool key F8
  wait_for 60 memo_has_lines 120 || fail "expected 120 lines after resuming, memo has $(wc -l <"$work/memo")"
  check_worker_thread "$work/memo" || fail "WorkerThread lines after the steps"
  cp "$work/memo" "$work/original"
  # Parked: the run has ended as it can; Ctrl+R replays the view's run.
  parked() { copy_state && grep -qE '^  channel ring 0/5; monitor free; waiting: (Worker-[0-4](, )?){5}; entering: none$' "$work/state"; }
  wait_for 30 parked || { cat "$work/state"; fail "the run did not park"; }
  xdotool key ctrl+r  # in the view's tree, where parked clicked last
  xdotool windowraise "$wid"
  wait_for 60 memo_has_lines 240 || fail "expected 240 lines after Ctrl+R, memo has $(wc -l <"$work/memo")"
  tail -n +121 "$work/memo" | cmp -s - "$work/original" || { diff <(tail -n +121 "$work/memo") "$work/original"; fail "the replay's lines differ"; }
  copy_state
  grep -q '^Worker Thread 2 (replay of 1)' "$work/state" || { cat "$work/state"; fail "no run titled Worker Thread 2 (replay of 1)"; }
  echo "replayed: Worker Thread 2 (replay of 1) gave the run's 120 lines again, in order"
  wid=$(xdotool search --all --pid "$pid" --name '^Ravelin$' | head -n1)
  close_window
  ;;
*)
  echo "usage: $0 window|exit|monitors|time|code|past|steps FAST_PROGRAM PROGRAM WMCLOSE ARTIFACTS_DIR" >&2
  exit 2
  ;;
esac
echo "PASS"
