#!/usr/bin/env bash
# The .deb as a person and as Debian get it: the package's name, version,
# architecture and dependencies (computed by dpkg-shlibdeps, so the Qt
# libraries are named, and qt6-wayland recommended), and lintian with no error
# or warning; then `dpkg -i`: the manual page found by man, rendered without a
# warning and naming every key the installed program's --help lists; the
# installed program's --help, --version and refusal with no display
# (cli_test.sh); /usr/bin/ravelin started on an Xvfb of
# its own with its window titled "Ravelin" carrying the icon (_NET_WM_ICON) and
# its desktop entry's class, closed as a window manager closes it with exit
# code 0, and started again with Qt's options, which must take effect; then
# `dpkg -r`, which must leave nothing of it. Changes the machine's package
# database, so it runs as root (or with sudo) from tools/test, not from ctest;
# one run at a time on a machine.
#
#   deb_test.sh DEB VERSION WMCLOSE
#
# A "ravelin" package installed before the run is replaced and then removed.
set -uo pipefail
deb=$1 version=$2 wmclose=$3

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
work=$(mktemp -d)
xvfb_pid="" pid="" wid="" installed=0
cleanup() {
  stop_session
  [ "$installed" = 1 ] && dpkg_retry -r ravelin >/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  [ -f "$work/program.log" ] && { echo "--- program output"; cat "$work/program.log"; }
  exit 1
}
source "$(dirname "$0")/../e2e/xsession.sh"

# dpkg fails at once while apt or another dpkg holds its lock (other builds on
# the machine install packages too): try again for up to ten minutes.
dpkg_retry() {
  local deadline=$(( $(date +%s) + 600 ))
  until $sudo dpkg "$@" >"$work/dpkg.log" 2>&1; do
    grep -q 'lock' "$work/dpkg.log" && [ "$(date +%s)" -lt "$deadline" ] || { cat "$work/dpkg.log"; return 1; }
    sleep 2  # paces the retries; the lock's holder is another process, nothing to watch
  done
}

exec 9>/tmp/ravelin-deb-test.lock
flock -w 900 9 || fail "another deb_test.sh held the machine for 15 minutes"

# --- the package itself
arch=$(dpkg --print-architecture)
[ "$(basename "$deb")" = "ravelin_${version}_${arch}.deb" ] || fail "package file named $(basename "$deb")"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = ravelin ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
for library in libqt6widgets6 libqt6gui6 libqt6core6 libc6; do
  grep -qE "(^|, )$library( |,|$)" <<<"$(field Depends)" || fail "Depends lacks $library: $(field Depends)"
done
grep -qw qt6-wayland <<<"$(field Depends), $(field Recommends)" || fail "qt6-wayland is neither a dependency nor recommended"

# Debian's checks: errors and warnings fail, informational notes may stay.
command -v lintian >/dev/null || fail "lintian is not installed (tools/deps installs it)"
lintian --display-info --fail-on error,warning "$deb" >"$work/lintian.log" 2>"$work/lintian.err"
lintian_rc=$?
echo "lintian:"; sed 's/^/  /' "$work/lintian.log"
[ "$lintian_rc" -eq 0 ] && ! grep -qE '^[EW]: ' "$work/lintian.log" ||
  fail "lintian reports errors or warnings (exit code $lintian_rc): $(cat "$work/lintian.err")"

# --- installed, started, closed
dpkg_retry -i "$deb" || fail "dpkg -i"
installed=1
[ "$(dpkg-query -W -f='${Status} ${Version}' ravelin)" = "install ok installed $version" ] || fail "not installed"

# The manual page where man looks, clean, with a KEYS entry for every key the
# installed program lists in its --help (its key table, present/Keys.h).
mapfile -t keys < <(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM /usr/bin/ravelin --help |
  sed -n '/^Keys:$/,$p' | awk 'NR > 1 && NF { print $1 }')
[ "${#keys[@]}" -gt 0 ] || fail "the installed program's --help lists no keys"
page=$(man -w ravelin 2>/dev/null)
[ "$page" = /usr/share/man/man1/ravelin.1.gz ] || fail "man finds the page at \"$page\""
MANWIDTH=80 man --warnings -l "$page" >"$work/man.txt" 2>"$work/man.err" || fail "man -l failed: $(cat "$work/man.err")"
[ ! -s "$work/man.err" ] || fail "the manual page renders with warnings: $(cat "$work/man.err")"
for section in NAME SYNOPSIS DESCRIPTION OPTIONS KEYS FILES ENVIRONMENT "EXIT STATUS"; do
  grep -qx "$section" "$work/man.txt" || fail "the manual page has no $section section"
done
# The entries' terms: in KEYS, from its first subsection (a window) on.
terms=$(sed -n '/^KEYS$/,/^[A-Z]/p' "$work/man.txt" | sed -n '/^   [^ ]/,$p' | awk '/^       [^ ]/ {print $1}')
for key in "${keys[@]}"; do
  grep -qxF -- "$key" <<<"$terms" || fail "the manual page's KEYS has no entry for $key"
done
"$(dirname "$0")/cli_test.sh" /usr/bin/ravelin "$version" || fail "the installed program's command line"

start_xvfb 1280x1024
start_program /usr/bin/ravelin
icons=$(xprop -id "$wid" _NET_WM_ICON | grep -o 'Icon ([0-9]* x [0-9]*)' | tr '\n' ' ')
grep -q 'Icon (16 x 16)' <<<"$icons" && grep -q 'Icon (32 x 32)' <<<"$icons" || fail "no icon on the window: ${icons:-none}"
class=$(xprop -id "$wid" -notype WM_CLASS)
startup=$(grep '^StartupWMClass=' /usr/share/applications/io.github.ravelin.ravelin.desktop | cut -d= -f2)
[ -n "$startup" ] && grep -qF "\"$startup\"" <<<"$class" || fail "the window's $class does not match StartupWMClass=$startup"
close_program "$wmclose"
echo "installed /usr/bin/ravelin: window \"Ravelin\" with icons ${icons}closed with exit code 0"

# Qt's options pass through to Qt: the display named by -display (DISPLAY
# unset), the size from -geometry, the instance name from -name; -style and
# -reverse are taken too.
cat >"$work/with-options" <<SCRIPT
#!/bin/sh
exec env -u DISPLAY /usr/bin/ravelin -display "$DISPLAY" -geometry 500x400+20+30 -name ravelin-options -style Fusion -reverse
SCRIPT
chmod +x "$work/with-options"
start_program "$work/with-options"
eval "$(xdotool getwindowgeometry --shell "$wid")"
[ "$WIDTH" = 500 ] && [ "$HEIGHT" = 400 ] || fail "-geometry 500x400 gave a window of ${WIDTH}x$HEIGHT"
grep -qF '"ravelin-options", "Ravelin"' <<<"$(xprop -id "$wid" WM_CLASS)" || fail "-name: $(xprop -id "$wid" WM_CLASS)"
close_program "$wmclose"
echo "installed /usr/bin/ravelin with -display, -geometry, -name, -style and -reverse: all taken, closed with exit code 0"

# --- removed
dpkg_retry -r ravelin || fail "dpkg -r"
installed=0
[ ! -e /usr/bin/ravelin ] && [ ! -e /usr/share/applications/io.github.ravelin.ravelin.desktop ] ||
  fail "files left after dpkg -r"
echo "PASS"
