#!/usr/bin/env bash
# `ravelin explore` as a teacher's script runs it: the real program with no
# display at all (DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM unset), so
# nothing of it may reach for a window.
#  - Notify in place of NotifyAll, ring 1, workers 2, one client of 3 requests:
#    exit code 1; on standard output the stall's line ("Stalled: A waits for
#    room"), the schedule and seed and what it was shrunk to, the command that finds it again, the steps
#    numbered 1, 2, ... in the window's words, and last "N schedules tried in
#    TIME: R schedules per second."; nothing on standard error. The printed
#    command, run, finds the same stall.
#  - Worker Thread as designed, a small budget: exit code 0, "No fault in ...",
#    never "safe" alone, and the same last line.
#  - --prove: "Search complete: ..." and 0; with a budget that runs out,
#    "Stopped after 5 states (the budget): nothing is proved" and 4; a fault,
#    its shortest way ("21 steps, 0 preemptions: ...") and 1.
#  - A bad argument: exit code 2, nothing on standard output, one line naming
#    it on standard error.
#  - In a terminal (a pty, through script(1)), a long search shows its
#    progress ("Tried N of M schedules"); Ctrl+C, typed once that line is
#    there, stops it: "Stopped after N schedules of seed S: no fault found,
#    which proves nothing.", the last line as above, exit code 130.
#   explore_cli_test.sh PROGRAM
set -uo pipefail
program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }

# run ARGS...: the exit code in rc, the output in $work/out and $work/err.
run() {
  timeout 60 env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" explore "$@" >"$work/out" 2>"$work/err"
  rc=$?
}
tried_line='^[0-9]+ schedules? tried in [0-9.]+ (s|ms|µs): [0-9]+ schedules per second\.$'

run --pattern worker-thread --variant notify-one --clients 1 --workers 2 --ring 1 --requests 3 --schedules 10000 --seed 7
[ "$rc" -eq 1 ] || fail "notify-one: exit code $rc, not 1; stderr: $(cat "$work/err")"
[ ! -s "$work/err" ] || fail "notify-one: wrote on standard error: $(cat "$work/err")"
[[ "$(sed -n 1p "$work/out")" == "Stalled: A waits for room"* ]] || fail "notify-one: the first line reads \"$(sed -n 1p "$work/out")\""
grep -qE '^Found by schedule [0-9]+ of seed 7 \((random|PCT, depth [0-9]+)\), shrunk to 21 steps, 0 preemptions: every switch happens where a thread blocks\.$' "$work/out" ||
  fail "notify-one: no \"Found by schedule N of seed 7 (strategy), shrunk to 21 steps, 0 preemptions: ...\" line"
command=$(sed -n 's/^To find it again: //p' "$work/out")
[[ "$command" == "ravelin explore --pattern worker-thread --variant notify-one "* ]] ||
  fail "notify-one: the command to find it again reads \"$command\""
# The steps: numbered from 1 without a gap, each "THREAD CALL at FILE:LINE...".
steps=$(grep -E '^ +[0-9]+\. ' "$work/out")
count=$(grep -c . <<<"$steps")
[ "$count" -ge 5 ] || fail "notify-one: $count numbered steps"
[ "$(sed -E 's/^ +([0-9]+)\. .*/\1/' <<<"$steps" | tr '\n' ' ')" = "$(seq -s ' ' 1 "$count") " ] ||
  fail "notify-one: the steps are not numbered 1 to $count"
bad=$(grep -vE '^ +[0-9]+\. [^ ]+ .* at uWorkerThreadVariants\.cpp:[0-9]+' <<<"$steps" | head -n1)
[ -z "$bad" ] || fail "notify-one: a step reads \"$bad\""
[[ "$(tail -n1 "$work/out")" =~ $tried_line ]] || fail "notify-one: the last line reads \"$(tail -n1 "$work/out")\""
first=$(sed -n 1p "$work/out")

# The printed command finds the same stall again, at the same step.
read -ra again <<<"${command#ravelin explore }"
run "${again[@]}"
[ "$rc" -eq 1 ] && [ "$(sed -n 1p "$work/out")" = "$first" ] ||
  fail "the printed command: exit code $rc, first line \"$(sed -n 1p "$work/out")\", not \"$first\""
diff <(grep -E '^ +[0-9]+\. ' "$work/out") <(echo "$steps") >/dev/null || fail "the printed command: other steps"

# --prove: every schedule; its answer first, the exit code saying which.
run --pattern guarded-suspension --variant as-designed --clients 2 --requests 2 --servers 2 --prove
[ "$rc" -eq 0 ] || fail "prove as-designed: exit code $rc, not 0"
[[ "$(cat "$work/out")" == "Search complete: no schedule of this configuration fails ("* ]] ||
  fail "prove as-designed: it reads \"$(cat "$work/out")\""
run --pattern guarded-suspension --variant as-designed --clients 2 --requests 2 --servers 2 --prove --budget-states 5
[ "$rc" -eq 4 ] && [ "$(cat "$work/out")" = "Stopped after 5 states (the budget): nothing is proved" ] ||
  fail "prove with a budget: exit code $rc, \"$(cat "$work/out")\""
run --pattern worker-thread --variant notify-one --clients 1 --workers 2 --ring 1 --requests 3 --prove
[ "$rc" -eq 1 ] && [ "$(sed -n 2p "$work/out")" = "The shortest way to fail: 21 steps, 0 preemptions: every switch happens where a thread blocks." ] ||
  fail "prove notify-one: exit code $rc, second line \"$(sed -n 2p "$work/out")\""

run --pattern worker-thread --variant as-designed --clients 2 --requests 2 --workers 2 --ring 1 --schedules 30 --seed 5
[ "$rc" -eq 0 ] || fail "as-designed: exit code $rc, not 0; stdout: $(cat "$work/out") stderr: $(cat "$work/err")"
[ ! -s "$work/err" ] || fail "as-designed: wrote on standard error: $(cat "$work/err")"
[ "$(sed -n 1p "$work/out")" = "No fault in 30 schedules of seed 5." ] || fail "as-designed: the first line reads \"$(sed -n 1p "$work/out")\""
grep -q "does not make this configuration safe" "$work/out" || fail "as-designed: it does not say that nothing is proved"
[[ "$(tail -n1 "$work/out")" =~ ^30\ schedules\ tried ]] && [[ "$(tail -n1 "$work/out")" =~ $tried_line ]] ||
  fail "as-designed: the last line reads \"$(tail -n1 "$work/out")\""

# Each refused line, and what its message must say.
refused=(
  "--clients 9|clients must be 1 to 8, not 9"
  "--bogus|unknown option '--bogus'"
  "--variant notify_one|the variants are as-designed, notify-one,"
  "--ring|option '--ring' needs a value"
)
for case in "${refused[@]}"; do
  read -ra args <<<"${case%%|*}"
  run "${args[@]}"
  expected="${case#*|}"
  [ "$rc" -eq 2 ] || fail "${args[*]}: exit code $rc, not 2"
  [ ! -s "$work/out" ] || fail "${args[*]}: printed on standard output: $(cat "$work/out")"
  [[ "$(head -n1 "$work/err")" == "ravelin explore: "*"$expected"* ]] || fail "${args[*]}: the error line is \"$(head -n1 "$work/err")\""
done

run --help
[ "$rc" -eq 0 ] && [ "$(head -n1 "$work/out")" = "Usage: ravelin explore [OPTION]..." ] && [ ! -s "$work/err" ] ||
  fail "--help: exit code $rc, first line \"$(head -n1 "$work/out")\""

stopped="no pty (script(1) missing)"
if command -v script >/dev/null; then
  mkfifo "$work/keys"
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM script -qfec \
    "'$program' explore --pattern worker-thread --variant as-designed --schedules 1000000 --seed 3" \
    "$work/pty" <"$work/keys" >/dev/null 2>&1 &
  pty=$!
  exec 3>"$work/keys"
  # Ctrl+C only once the progress line has been seen: the search is under way.
  for _ in $(seq 600); do grep -q 'Tried [0-9]* of 1000000 schedules' "$work/pty" 2>/dev/null && break; sleep 0.1; done
  grep -q 'Tried [0-9]* of 1000000 schedules' "$work/pty" || fail "in a terminal: no progress line in a minute"
  printf '\003' >&3
  # Bounded: a Ctrl+C that stops nothing fails here, not at ctest's timeout.
  for _ in $(seq 300); do kill -0 "$pty" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pty" 2>/dev/null && { kill "$pty"; fail "Ctrl+C: the search did not stop within 30 s"; }
  rc=0
  wait "$pty" || rc=$?
  exec 3>&-
  shown=$(tr -d '\r' <"$work/pty")
  [ "$rc" -eq 130 ] || fail "Ctrl+C: exit code $rc, not 130: $shown"
  grep -qE 'Stopped after [0-9]+ schedules? of seed 3: no fault found, which proves nothing\.$' <<<"$shown" ||
    fail "Ctrl+C: no \"Stopped after N schedules\" line: $shown"
  grep -qE "$tried_line" <<<"$shown" || fail "Ctrl+C: no schedules-tried line: $shown"
  stopped="Ctrl+C in a terminal after its progress"
fi

[ "$status" -eq 0 ] &&
  echo "PASS: the notify-one stall found ($count steps) and found again by its command, none in 30 as-designed schedules, ${#refused[@]} refused lines and --help, $stopped, no display"
exit "$status"
