#!/usr/bin/env bash
# A saved trace in a real viewer's parser: trace_sample makes a trace of a
# Worker Thread and a Guarded Suspension run and what it must hold, and
# check_trace.mjs loads it with the parser Chrome's DevTools uses, under Node,
# with no network (tools/deps installs the parser into tests/trace).
#   trace_viewer_test.sh TRACE_SAMPLE ARTIFACTS_DIR
# Exits 77 (skipped) when Node or the parser is not installed.
set -uo pipefail
sample=$1 artifacts=$2
here=$(cd "$(dirname "$0")" && pwd)
command -v node >/dev/null || { echo "SKIP: node is not installed (tools/deps installs it)"; exit 77; }
[ -d "$here/node_modules/@paulirish/trace_engine" ] ||
  { echo "SKIP: the trace parser is not installed in $here (tools/deps installs it)"; exit 77; }
mkdir -p "$artifacts"
"$sample" "$artifacts/sample-trace.json" "$artifacts/sample-trace-expected.json" || { echo "FAIL: trace_sample"; exit 1; }
node "$here/check_trace.mjs" "$artifacts/sample-trace.json" "$artifacts/sample-trace-expected.json"
