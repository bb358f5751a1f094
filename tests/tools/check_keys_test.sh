#!/usr/bin/env bash
# tools/check-keys against copies of the two documents with one fault
# planted in each: it must pass on the documents as they are, and fail on a
# key left out, a key the table does not have, two keys in one row, a key
# listed twice and keys under the wrong place, naming the document and the key.
#   tests/tools/check_keys_test.sh REPO_ROOT RAVELIN_BINARY
set -euo pipefail
root=$1 program=$2
check="$root/tools/check-keys"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
docs=(docs/guide.md packaging/ravelin.1.in)

fresh_copy() {
  rm -rf "$work/tree"
  mkdir -p "$work/tree"
  (cd "$root" && cp --parents -t "$work/tree" "${docs[@]}")
}

# The faults, planted in the copy's folder. Keys are matched as written, not
# as patterns: ".", "[", "+" and "-" are keys here.
rewrite() { "${@:2}" <"$1" >"$1.new" && mv "$1.new" "$1"; }  # FILE COMMAND...: FILE through COMMAND
without_row() { rewrite "$1" grep -vF -- "| \`$2\` |"; }  # FILE KEY
with_row_after() {  # FILE KEY ROW
  row=$3 after="| \`$2\` |" rewrite "$1" awk '{ print } index($0, ENVIRON["after"]) == 1 { print ENVIRON["row"] }'
}
without_entry() {  # FILE TERM: the .TP entry whose term line is TERM, up to the next .TP, .SS or .SH
  term=$2 rewrite "$1" awk '
    /^\.(TP|SS|SH)/ { skip = 0 }
    held { held = 0; if ($0 == ENVIRON["term"]) { skip = 1; next } print ".TP" }
    /^\.TP$/ { held = 1; next }
    !skip'
}
with_entry_before() {  # FILE TERM NEW-TERM: a .TP entry NEW-TERM just before the entry TERM
  term=$2 new=$3 rewrite "$1" awk '
    held { held = 0; if ($0 == ENVIRON["term"]) print ".TP\n" ENVIRON["new"] "\nDoes nothing."; print ".TP" }
    /^\.TP$/ { held = 1; next }
    { print }'
}
retitled() { rewrite "$1" sed "s/^\.SS \"$2\"\$/.SS \"$3\"/"; }  # FILE TITLE NEW-TITLE

failures=0
# expect pass|fail WHAT PLANT [TEXT THE REPORT MUST HOLD]...
expect() {
  local want=$1 what=$2 plant=$3
  shift 3
  fresh_copy
  (cd "$work/tree" && eval "$plant")
  local output status=0 says
  output=$("$check" "$work/tree" "$program" 2>&1) || status=$?
  local got=pass
  [ "$status" -ne 0 ] && got=fail
  if [ "$got" != "$want" ]; then
    echo "FAIL: $what: expected $want, got $got:"
    echo "$output"
    failures=$((failures + 1))
    return
  fi
  for says in "$@"; do
    if ! grep -qF -- "$says" <<<"$output"; then
      echo "FAIL: $what: the report does not say '$says':"
      echo "$output"
      failures=$((failures + 1))
      return
    fi
  done
  echo "ok: $what -> $got"
}

expect pass "the documents as they are" ":"

# A key left out, and one the table does not have, in each document.
expect fail "docs/guide.md without ]" "without_row docs/guide.md ']'" \
  "docs/guide.md leaves out the key ] (monitors window)"
expect fail "docs/guide.md with F9" "with_row_after docs/guide.md F10 '| \`F9\` | either window | does nothing |'" \
  "docs/guide.md names the key F9 (either window)"
expect fail "docs/guide.md without Ctrl+S" "without_row docs/guide.md Ctrl+S" \
  "docs/guide.md leaves out the key Ctrl+S (monitors window)"
expect fail "docs/guide.md with Ctrl+Q" "with_row_after docs/guide.md Ctrl+S '| \`Ctrl+Q\` | monitors window | quits |'" \
  "docs/guide.md names the key Ctrl+Q (monitors window)"
expect fail "the manual page without -" "without_entry packaging/ravelin.1.in '.B \\-'" \
  "packaging/ravelin.1.in leaves out the key - (timeline)"
expect fail "the manual page with F9" "with_entry_before packaging/ravelin.1.in '.B F12' '.B F9'" \
  "packaging/ravelin.1.in names the key F9 (main window)"

# Two keys in one row, a key twice, keys under the wrong place.
expect fail "docs/guide.md with Space and . in one row" \
  "with_row_after docs/guide.md Space '| \`Space\`, \`.\` | monitors window | pauses, steps |'
   without_row docs/guide.md Space; without_row docs/guide.md ." \
  "docs/guide.md leaves out the key . (monitors window)" "docs/guide.md leaves out the key Space (monitors window)"
expect fail "docs/guide.md with F8 twice" "with_row_after docs/guide.md F8 '| \`F8\` | either window | pauses |'" \
  "docs/guide.md lists F8 (either window) more than once"
expect fail "the manual page with F1, F8 and F10 under the main window" \
  "retitled packaging/ravelin.1.in 'Either window' 'The main window'" \
  "packaging/ravelin.1.in leaves out the key F8 (either window)" \
  "packaging/ravelin.1.in names the key F8 (main window)"

[ "$failures" = 0 ] || { echo "$failures case(s) failed"; exit 1; }
