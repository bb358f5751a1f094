#!/usr/bin/env bash
# tools/check-explore against copies of the built manual page with one fault
# planted in each: it must pass on the page as built, and fail, naming what
# differs, on an entry whose range is not --help's, an entry left out, a
# choice left out, and an option named in the prose that --help does not list.
#   tests/tools/check_explore_test.sh REPO_ROOT RAVELIN_BINARY BUILT_MANUAL_PAGE
set -euo pipefail
root=$1 program=$2 page=$3
check="$root/tools/check-explore"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
# expect pass|fail WHAT SED-SCRIPT [TEXT THE REPORT MUST HOLD]
expect() {
  local want=$1 what=$2 script=$3 says=${4:-}
  sed -e "$script" "$page" >"$work/ravelin.1"
  local output status=0
  output=$("$check" "$program" "$work/ravelin.1" 2>&1) || status=$?
  if [ "$want" = pass ] && [ "$status" != 0 ]; then
    echo "FAIL: $what: the check failed:"; echo "$output"; failures=$((failures + 1))
  elif [ "$want" = fail ] && [ "$status" = 0 ]; then
    echo "FAIL: $what: the check passed"; failures=$((failures + 1))
  elif [ -n "$says" ] && ! grep -qF -- "$says" <<<"$output"; then
    echo "FAIL: $what: the report does not say \"$says\":"; echo "$output"; failures=$((failures + 1))
  else
    echo "ok: $what"
  fi
}

expect pass "the page as built" ''
expect fail "a range that is not --help's" 's/^clients, 1 to 8 /clients, 1 to 9 /' 'clients, 1 to 9'
expect fail "an entry left out" '/^\.BI \\-\\-ring /,/^\.TP/{/^\.TP/!d}' '< --ring'
expect fail "a choice left out" '/^\.B notify\\-one$/,+1d' '<   notify-one'
expect fail "an option the prose names and --help does not" 's/\\-\\-servers " or "/\\-\\-serverz " or "/' '--serverz'
[ "$failures" = 0 ] && echo "PASS: tools/check-explore passes the built page and catches each planted fault"
exit $(( failures > 0 ))
