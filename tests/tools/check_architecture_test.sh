#!/usr/bin/env bash
# tools/check-architecture against copies of the tree with one fault planted
# in each: it must pass on the tree as it is, fail on an include that goes up
# the stack (naming the file and the line), and keep passing on includes that
# go down or sideways.
#   tests/tools/check_architecture_test.sh REPO_ROOT
set -euo pipefail
root=$1
check="$root/tools/check-architecture"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A copy of what the map and the layers name; no build folders.
fresh_copy() {
  rm -rf "$work/tree"
  mkdir "$work/tree"
  (cd "$root" && git ls-files -z --cached --others --exclude-standard 2>/dev/null || find . -path ./build\* -prune -o -type f -print0) |
    (cd "$root" && xargs -0 cp --parents -t "$work/tree")
}

failures=0
# expect pass|fail FILE LINE-TO-APPEND [TEXT THE REPORT MUST HOLD]
expect() {
  local want=$1 file=$2 planted=$3 says=${4:-}
  fresh_copy
  [ -n "$file" ] && printf '%s\n' "$planted" >>"$work/tree/$file"
  local output status=0
  output=$("$check" "$work/tree" 2>&1) || status=$?
  local got=pass
  [ "$status" -ne 0 ] && got=fail
  if [ "$got" != "$want" ]; then
    echo "FAIL: ${file:-the tree} + '$planted': expected $want, got $got:"
    echo "$output"
    failures=$((failures + 1))
  elif [ -n "$says" ] && ! grep -qF -- "$says" <<<"$output"; then
    echo "FAIL: ${file:-the tree} + '$planted': the report does not say '$says':"
    echo "$output"
    failures=$((failures + 1))
  else
    echo "ok: ${file:-the tree} ${planted:++ '$planted'} -> $got"
  fi
}

expect pass "" ""
lines=$(wc -l <"$root/platform/Sleep.cpp")
expect fail platform/Sleep.cpp '#include "observe/Recording.h"' \
  "platform/Sleep.cpp:$((lines + 1)) includes \"observe/Recording.h\": platform/ may not include observe/"
expect fail observe/Snapshot.cpp '#include "monitor/uThreadObj.h"' "observe/ may not include monitor/"
expect fail observe/Recording.cpp '#include "gate/Gate.h"' "observe/ may not include gate/"
expect fail gate/Gate.cpp '#include "monitor/uThreadObj.h"' "gate/ may not include monitor/"
expect fail monitor/uThreadObj.h '#  include "threads/uThreadBase.h"' "monitor/ may not include threads/"
expect fail threads/uThreadBase.cpp '#include "scenarios/uWorkerThread.h"' "threads/ may not include scenarios/"
expect fail scenarios/uWorkerThread.cpp '#include "experiments/Replay.h"' "scenarios/ may not include experiments/"
expect fail experiments/Search.cpp '#include "present/SnapshotText.h"' "experiments/ may not include present/"
expect fail present/Words.cpp '#include "app/shell/Application.h"' "present/ may not include app/shell/"
expect fail present/Words.cpp '#include "command/Explore.h"' "present/ may not include command/"
expect fail command/Explore.cpp '#include "app/shell/Application.h"' "command/ may not include app/shell/"
expect fail app/shell/CommandLine.cpp '#include "app/monitors/shared/uTimeControls.h"' "app/shell/ may not include app/monitors/"
expect fail app/monitors/ufrmMonitors.cpp '#include "app/mainwindow/ufrmGuide.h"' "app/monitors/ may not include app/mainwindow/"
lines=$(wc -l <"$root/app/mainwindow/ufrmRavelin.cpp")
expect fail app/mainwindow/ufrmRavelin.cpp '#include "app/main.cpp"' \
  "app/mainwindow/ufrmRavelin.cpp:$((lines + 1)) includes \"app/main.cpp\": app/mainwindow/ may not include app/"
expect fail platform/Thread.cpp '#include "tests/support/ThreadKit.h"' "platform/ may not include tests/"
expect pass scenarios/uWorkerThread.cpp '#include "observe/Registry.h"'
expect pass app/main.cpp '#include "platform/Sleep.h"'
expect pass app/monitors/code/uCodeView.cpp '#include "app/shell/WindowRole.h"'
# The monitors window's panes: none includes another, nor the shell above them.
lines=$(wc -l <"$root/app/monitors/tree/uMonitorModel.cpp")
expect fail app/monitors/tree/uMonitorModel.cpp '#include "app/monitors/code/uCodeModel.h"' \
  "app/monitors/tree/uMonitorModel.cpp:$((lines + 1)) includes \"app/monitors/code/uCodeModel.h\": app/monitors/tree/ may not include app/monitors/code/"
expect fail app/monitors/steps/uStepsView.h '#include "app/monitors/ufrmMonitors.h"' "app/monitors/steps/ may not include app/monitors/ufrmMonitors.h"
expect fail app/monitors/shared/uStepNews.cpp '#include "app/monitors/steps/uStepsModel.h"' "app/monitors/shared/ may not include app/monitors/steps/"
expect pass app/monitors/timeline/uTimelineView.cpp '#include "app/monitors/shared/uTimeControls.h"'
expect pass app/monitors/ufrmMonitors.cpp '#include "app/monitors/code/uCodeModel.h"'
expect pass present/Trace.cpp '#include "scenarios/uWorkerThread.h"'
expect pass present/Trace.cpp '#include "experiments/Replay.h"'
expect fail present/Keys.cpp '#include "tests/support/ThreadKit.h"' "present/ may not include tests/"
expect fail ARCHITECTURE.md 'See `monitor/NoSuchFile.cpp`.' "names monitor/NoSuchFile.cpp, which does not exist"

[ "$failures" = 0 ] || { echo "$failures case(s) failed"; exit 1; }
