#!/usr/bin/env bash
# The screen-reader end-to-end test, a11y_test.py, in a private D-Bus session
# (its own session bus, accessibility bus and registry, gone when it ends),
# with Debian's own Python, which has pyatspi.
#
#   a11y_test.sh FAST_PROGRAM WMCLOSE
#
# Exits 77 (skipped) when a tool is missing.
set -uo pipefail

python=/usr/bin/python3
skip() { echo "SKIP: $1 is not installed (tools/deps installs it)"; exit 77; }
for tool in Xvfb xdotool dbus-run-session; do
  command -v "$tool" >/dev/null || skip "$tool"
done
[ -x /usr/libexec/at-spi-bus-launcher ] || skip "at-spi-bus-launcher (at-spi2-core)"
"$python" -c 'import pyatspi' 2>/dev/null || skip "pyatspi for $python (python3-pyatspi)"

exec dbus-run-session -- "$python" "$(dirname "$0")/a11y_test.py" "$@"
