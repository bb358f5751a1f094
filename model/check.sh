#!/usr/bin/env bash
# Model-checks the monitor's protocol (monitor.pml) with spin.
#
#   check.sh             the model in each workload: Notify, NotifyAll, a
#                        chain of three waiters and a bounded buffer on two
#                        conditions for safety (assertions and invalid end
#                        states); parked workers, a blocked entry and the
#                        buffer's parked producer and workers for liveness
#                        under weak fairness (each ltl claim in turn). Every run must report "errors: 0"
#                        over a complete search.
#   check.sh --mutants   each broken variant (MUTANT_A..I in monitor.pml) must
#                        be caught, in at least one of the workloads (the
#                        first that catches it is named).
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

# name:defines:claims -- no claims: a safety run; else one liveness run per claim.
workloads=(
  "notify::"
  "notifyall:-DNOTIFY_ALL:"
  "chain:-DCHAIN:"
  "live-wait:-DLIVE_WAIT:woken served"
  "live-entry:-DLIVE_ENTRY:woken"
  "conditions:-DCONDITIONS:"
  "live-conditions:-DLIVE_COND:woken served fed"
)

# run NAME LOG PAN-ARGS...: runs the verifier built last. Prints one summary
# line and sets `errors` (the verifier's count) and `property` (what failed).
# Returns non-zero only when there is no result or the search was incomplete.
run() {
  local name=$1 log=$2; shift 2
  local start=${EPOCHREALTIME/./}
  ./pan "$@" >"$log" 2>&1 || true
  local ms=$(( (${EPOCHREALTIME/./} - start) / 1000 ))
  errors=$(sed -n 's/.*errors: \([0-9][0-9]*\).*/\1/p' "$log" | head -n1)
  if [ -z "$errors" ]; then
    cat "$log" >&2; echo "$name: no result from the verifier" >&2; return 1
  fi
  if grep -q "max search depth too small" "$log"; then
    echo "$name: search depth limit reached, search incomplete" >&2; return 1
  fi
  property=$(grep -m1 -oE '^pan:[0-9]+: (assertion violated|invalid end state|acceptance cycle).*' "$log" \
               | sed 's/^pan:[0-9]*: //' || true)
  local states
  states=$(awk '/states, stored/ {print $1; exit}' "$log")
  printf '%-28s errors: %s  states stored: %7s  %5d ms  %s\n' "$name" "$errors" "$states" "$ms" "$property"
}

# verify NAME CLAIMS DEFINES...: generates and compiles the verifier, then
# runs it: for safety when CLAIMS is empty, else once per claim (acceptance
# cycles under weak fairness; the liveness workloads leave threads parked for
# good, so end states are not judged there). Sets `failed` to the runs that
# found errors. Returns non-zero when the verifier could not be built or run.
verify() {
  local name=$1 claims=$2; shift 2
  rm -f pan pan.* ./*.trail
  if ! spin "$@" -a monitor.pml >"$name.log" 2>&1; then
    cat "$name.log" >&2; echo "$name: spin could not generate the verifier" >&2; return 1
  fi
  # -w: gcc sees out-of-range writes in code generated for arrays indexed by a
  # process parameter; pan bounds-checks those indices itself.
  # COLLAPSE: the chain workload's few million states then need ~250 MB.
  local safety=(-DSAFETY)
  [ -n "$claims" ] && safety=()
  if ! "$cc" -w "$opt" "${safety[@]}" -DCOLLAPSE -o pan pan.c >>"$name.log" 2>&1; then
    cat "$name.log" >&2; echo "$name: the verifier did not compile" >&2; return 1
  fi
  failed=""
  if [ -z "$claims" ]; then
    run "$name" "$name.log" -m10000 -w22 || return 1
    [ "$errors" -ne 0 ] && failed="$name"
  else
    local claim
    for claim in $claims; do
      run "$name/$claim" "$name-$claim.log" -a -f -E -m10000 -w22 -N "$claim" || return 1
      [ "$errors" -ne 0 ] && failed="$failed $name/$claim"
    done
  fi
  return 0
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
    IFS=: read -r name flags claims <<<"$w"
    # shellcheck disable=SC2086
    verify "$name" "$claims" $flags || { status=1; continue; }
    if [ -n "$failed" ]; then
      status=1
      # shellcheck disable=SC2086
      show_trail $flags
    fi
  done
  [ $status -eq 0 ] && echo "model: all checks passed" || echo "model: FAILED" >&2
  exit $status
fi

# A mutant is done with at the first workload that catches it; H and I change
# only the conditions' code, so only the conditions' workloads can.
for m in A B C D E F G H I; do
  caught=""
  for w in "${workloads[@]}"; do
    [ -n "$caught" ] && break
    IFS=: read -r name flags claims <<<"$w"
    case "$m:$name" in
      H:*conditions* | I:*conditions*) ;;
      H:* | I:*) continue ;;
    esac
    # shellcheck disable=SC2086
    verify "mutant-$m-$name" "$claims" -DMUTANT_$m $flags || { status=1; continue; }
    failed=${failed//mutant-$m-/}
    caught="$caught${failed:+ ${failed# }}"
  done
  if [ -n "$caught" ]; then
    echo "mutant $m: caught (by:$caught)"
  else
    echo "mutant $m: NOT caught" >&2
    status=1
  fi
done
exit $status
