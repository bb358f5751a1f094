#!/usr/bin/env bash
# Model-checks the monitor's protocol (monitor.pml) with spin.
#
#   check.sh             the model in each workload (Notify, NotifyAll, and a
#                        chain of three waiters): every check
#                        must report "errors: 0" over a complete search.
#   check.sh --mutants   each broken variant (MUTANT_A..E in monitor.pml) must
#                        be caught, in at least one of the workloads.
#
# Exits non-zero when a check fails (or a mutant slips through). Builds in a
# temporary directory that is removed on exit. Needs spin and a C compiler.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
mode=${1:-}
case "$mode" in
  "" | --mutants) ;;
  *) echo "usage: $0 [--mutants]" >&2; exit 2 ;;
esac

command -v spin >/dev/null || { echo "check.sh: spin is not installed" >&2; exit 2; }
cc=${CC:-cc}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here/monitor.pml" "$work/"
cd "$work"

workloads=("notify:" "notifyall:-DNOTIFY_ALL" "chain:-DCHAIN")

# verify NAME DEFINES...: generates, compiles and runs the verifier (safety:
# assertions and invalid end states). Prints one summary line and leaves the
# verifier's output in NAME.log. Sets `errors` (the verifier's count) and
# `property` (what failed). Returns non-zero only when the verifier itself
# could not be built or run, or the search was incomplete.
verify() {
  local name=$1; shift
  rm -f pan pan.* ./*.trail
  if ! spin "$@" -a monitor.pml >"$name.log" 2>&1; then
    cat "$name.log" >&2; echo "$name: spin could not generate the verifier" >&2; return 1
  fi
  # -w: gcc sees out-of-range writes in code generated for arrays indexed by a
  # process parameter; pan bounds-checks those indices itself.
  # COLLAPSE: the chain workload's few million states then need ~160 MB.
  if ! "$cc" -w "$opt" -DSAFETY -DCOLLAPSE -o pan pan.c >>"$name.log" 2>&1; then
    cat "$name.log" >&2; echo "$name: the verifier did not compile" >&2; return 1
  fi
  local start=${EPOCHREALTIME/./}
  ./pan -m10000 -w22 >"$name.log" 2>&1 || true
  local ms=$(( (${EPOCHREALTIME/./} - start) / 1000 ))
  errors=$(sed -n 's/.*errors: \([0-9][0-9]*\).*/\1/p' "$name.log" | head -n1)
  if [ -z "$errors" ]; then
    cat "$name.log" >&2; echo "$name: no result from the verifier" >&2; return 1
  fi
  if grep -q "max search depth too small" "$name.log"; then
    echo "$name: search depth limit reached, search incomplete" >&2; return 1
  fi
  property=$(grep -m1 -oE '^pan:[0-9]+: (assertion violated|invalid end state).*' "$name.log" | sed 's/^pan:[0-9]*: //' || true)
  local states
  states=$(awk '/states, stored/ {print $1; exit}' "$name.log")
  printf '%-20s errors: %s  states stored: %7s  %4d ms  %s\n' "$name" "$errors" "$states" "$ms" "$property"
}

# The counter-example of the last failing run, for the log.
show_trail() {
  spin "$@" -t -p -g monitor.pml 2>&1 | tail -n 80 >&2 || true
}

# The model's own runs search millions of states; a mutant's run is mostly
# short, so compiling its verifier fast matters more than running it fast.
opt=-O2
[ "$mode" = --mutants ] && opt=-O0

status=0
if [ -z "$mode" ]; then
  for w in "${workloads[@]}"; do
    name=${w%%:*}; flags=${w#*:}
    # shellcheck disable=SC2086
    verify "$name" $flags || { status=1; continue; }
    if [ "$errors" -ne 0 ]; then
      status=1
      # shellcheck disable=SC2086
      show_trail $flags
    fi
  done
  [ $status -eq 0 ] && echo "model: all checks passed" || echo "model: FAILED" >&2
  exit $status
fi

for m in A B C D E; do
  caught=""
  for w in "${workloads[@]}"; do
    name=${w%%:*}; flags=${w#*:}
    # shellcheck disable=SC2086
    verify "mutant-$m-$name" -DMUTANT_$m $flags || { status=1; continue; }
    if [ "$errors" -ne 0 ]; then caught="$caught $name"; fi
  done
  if [ -n "$caught" ]; then
    echo "mutant $m: caught (by:$caught)"
  else
    echo "mutant $m: NOT caught" >&2
    status=1
  fi
done
exit $status
