#!/usr/bin/env bash
# Installs the build into a temporary DESTDIR under the prefix /usr, as a
# distribution's package build does, and checks what lands there: exactly the
# program, its manual page, the copyright file and changelog, its desktop
# entry, its AppStream metainfo and its icon (scalable and every PNG size, each
# of its own size), all named by the one id; the
# entry's Exec and Icon and the metainfo's id, launchable and newest release
# agreeing with the program, the id and the project's version; and both
# validators clean, pedantic hints included.
#
#   install_test.sh BUILD_DIR VERSION
#
# Exits 77 (skipped) when a validator is missing.
set -uo pipefail
build=$1 version=$2
id=io.github.ravelin.ravelin

for tool in desktop-file-validate appstreamcli file gzip; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (tools/deps installs it)"; exit 77; }
done
dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }

DESTDIR="$dest" cmake --install "$build" --prefix /usr >"$dest.log" 2>&1 ||
  { cat "$dest.log"; rm -f "$dest.log"; echo "FAIL: cmake --install"; exit 1; }
rm -f "$dest.log"
cd "$dest" || exit 1

sizes=(16 32 48 64 128 256)
expected=(
  usr/bin/ravelin
  usr/share/man/man1/ravelin.1.gz
  usr/share/doc/ravelin/copyright
  usr/share/doc/ravelin/changelog.gz
  "usr/share/applications/$id.desktop"
  "usr/share/metainfo/$id.metainfo.xml"
  "usr/share/icons/hicolor/scalable/apps/$id.svg"
)
for size in "${sizes[@]}"; do expected+=("usr/share/icons/hicolor/${size}x$size/apps/$id.png"); done
diff <(printf '%s\n' "${expected[@]}" | sort) <(find . -type f -o -type l | sed 's|^\./||' | sort) >"$dest.diff" ||
  { fail "installed files differ from the expected ones (< expected, > installed):"; cat "$dest.diff"; }
rm -f "$dest.diff"

[ -x usr/bin/ravelin ] && file -b usr/bin/ravelin | grep -q '^ELF' || fail "usr/bin/ravelin is not an executable"
for size in "${sizes[@]}"; do
  png="usr/share/icons/hicolor/${size}x$size/apps/$id.png"
  file -b "$png" | grep -q "^PNG image data, $size x $size," || fail "$png: $(file -b "$png")"
done
file -b "usr/share/icons/hicolor/scalable/apps/$id.svg" | grep -q 'SVG' || fail "the scalable icon is no SVG"

# The licence, MIT, named by the metainfo and by the copyright file (Debian
# calls it Expat); the changelog's newest entry is this version.
grep -q '<project_license>MIT</project_license>' "usr/share/metainfo/$id.metainfo.xml" || fail "the metainfo names no MIT licence"
grep -qx 'License: Expat' usr/share/doc/ravelin/copyright || fail "the copyright file names no Expat (MIT) licence"
newest=$(gzip -dc usr/share/doc/ravelin/changelog.gz | head -n1)
[[ "$newest" == "ravelin ($version) "* ]] || fail "the changelog's newest entry is \"$newest\", the project's version $version"

# The pieces must name one another as installed.
entry="usr/share/applications/$id.desktop"
metainfo="usr/share/metainfo/$id.metainfo.xml"
grep -qx 'Exec=ravelin' "$entry" || fail "the entry does not start the installed program: $(grep '^Exec=' "$entry")"
grep -qx "Icon=$id" "$entry" || fail "the entry's icon is not $id: $(grep '^Icon=' "$entry")"
grep -q "<id>$id</id>" "$metainfo" || fail "the metainfo's id is not $id"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" || fail "the metainfo does not launch $id.desktop"
newest=$(grep -o '<release version="[^"]*"' "$metainfo" | head -n1 | cut -d'"' -f2)
[ "$newest" = "$version" ] || fail "the metainfo's newest release is \"$newest\", the project's version $version"

# Clean: no error, warning, info or pedantic hint.
out=$(desktop-file-validate "$entry" 2>&1) && [ -z "$out" ] || fail "desktop-file-validate: $out"
for check in "validate $metainfo" "validate-tree ."; do
  out=$(appstreamcli $check --no-net --pedantic 2>&1)
  rc=$?
  if [ "$rc" -ne 0 ] || grep -qE '^[EWIP]: ' <<<"$out"; then fail "appstreamcli $check: $out"; fi
done

[ "$status" -eq 0 ] && echo "PASS: ${#expected[@]} files installed, both validators clean"
exit "$status"
