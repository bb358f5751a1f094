#!/usr/bin/env bash
# The program's own command line, with no display at all (DISPLAY,
# WAYLAND_DISPLAY and QT_QPA_PLATFORM unset), so that nothing here may need a
# window: --help and -h print the usage and then the keys ("Keys:", one key a
# line: the key, where it works, what it does) and --version "ravelin VERSION"
# on standard output with exit code 0; a wrong argument gets one line naming
# it and the usage, without the keys, on standard error, nothing on standard
# output, exit code 2. With nothing to answer, it says in one line on
# standard error that it needs a display and ends with exit code 1, rather
# than let Qt abort. (tools/check-keys holds the documents to those keys.)
# Run by ctest on the build tree's program and by deb_test.sh on the
# installed one.
#
#   cli_test.sh PROGRAM VERSION
set -uo pipefail
program=$1 version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }

# run ARGS...: the program's exit code in rc, its output in $work/out and $work/err.
run() {
  timeout 20 env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" "$@" >"$work/out" 2>"$work/err"
  rc=$?
}

for help in --help -h; do
  run "$help"
  [ "$rc" -eq 0 ] && [ -s "$work/out" ] && [ ! -s "$work/err" ] || fail "$help: exit code $rc, stderr: $(cat "$work/err")"
  [ "$(head -n1 "$work/out")" = "Usage: ravelin [OPTION]..." ] || fail "$help printed: $(head -n1 "$work/out")"
  # The keys end it, after an empty line: each line the key, where it works
  # and what it does, apart by two spaces or more.
  keys=$(sed -n '/^Keys:$/,$p' "$work/out" | tail -n +2)
  [ -n "$keys" ] && [ "$(sed -n '/^Keys:$/{x;p;q};h' "$work/out")" = "" ] ||
    fail "$help: no \"Keys:\" section after an empty line at the end"
  while IFS= read -r line; do
    [[ "$line" =~ ^\ \ [^\ ]+\ \ +(either\ window|main\ window|monitors\ window|timeline|step\ list|guide\ window)\ \ +[^\ ] ]] ||
      fail "$help: a line of its keys reads \"$line\""
  done <<<"$keys"
done
usage=$(sed '/^Keys:$/,$d' "$work/out")  # without the keys; $(...) drops the empty line before them

run --version
[ "$rc" -eq 0 ] && [ "$(cat "$work/out")" = "ravelin $version" ] && [ ! -s "$work/err" ] ||
  fail "--version: exit code $rc, printed \"$(cat "$work/out")\", stderr: $(cat "$work/err")"

# Each refused case: its arguments, and what the error line must name.
refused=(
  "--bogus|'--bogus'"
  "trace.json|'trace.json'"
  "-platform|'-platform' needs a value"
  "--help --no-such-option|'--no-such-option'"
)
for case in "${refused[@]}"; do
  read -ra args <<<"${case%%|*}"
  run "${args[@]}"
  expected="${case#*|}"
  first=$(head -n1 "$work/err")
  [ "$rc" -eq 2 ] || fail "${args[*]}: exit code $rc, not 2"
  [ ! -s "$work/out" ] || fail "${args[*]}: printed on standard output: $(cat "$work/out")"
  [[ "$first" == "ravelin: "*"$expected"* ]] || fail "${args[*]}: the error line is \"$first\""
  [ "$(tail -n +2 "$work/err")" = "$usage" ] || fail "${args[*]}: no usage after the error line: $(cat "$work/err")"
done

# Asked for the window: one line, no usage, no Qt abort.
for args in "" "-style fusion"; do
  read -ra words <<<"$args"
  run "${words[@]}"
  [ "$rc" -eq 1 ] && [ ! -s "$work/out" ] && [ "$(wc -l <"$work/err")" -eq 1 ] &&
    grep -q '^ravelin: no display: .*needs one' "$work/err" ||
    fail "'$args' with no display: exit code $rc, stderr: $(cat "$work/err")"
done

[ "$status" -eq 0 ] && echo "PASS: --help and -h with $(wc -l <<<"$keys") keys, --version, ${#refused[@]} refused command lines and the window refused, no display"
exit "$status"
