#!/usr/bin/env bash
# The installed program's checks (part of scripts/test.sh): the desktop entry with
# desktop-file-validate, the AppStream metainfo with appstreamcli, the Debian package with
# lintian (no errors; warnings are listed), the packaged binaries' RUNPATH, and the DESTDIR
# install tree that the package holds started headless on a small local farm, with a HOME of its
# own: its settings and save folders must go to the XDG folders, nothing beside the installed
# program.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

echo "=== desktop-file-validate"
out=$(desktop-file-validate packaging/io.velmora.Velmora.desktop 2>&1) || { echo "$out"; exit 1; }
# A hint is a warning here too: the menu must show Velmora once.
if [ -n "$out" ]; then echo "$out"; exit 1; fi
echo "ok"

echo "=== appstreamcli validate"
appstreamcli validate --no-net packaging/io.velmora.Velmora.metainfo.xml

echo "=== package"
deb=$(bash scripts/package.sh | tail -n 1)
echo "$deb"

echo "=== RUNPATH of the packaged binaries"
# Neither looks for libraries beside itself or in the current folder.
bash scripts/check-runpath.sh build-deb/stage/usr/bin/velmora build-deb/stage/usr/lib/velmora/velmora-window.so

echo "=== lintian"
# Errors fail the step; warnings and the rest are printed for the record.
lintian --fail-on error --display-level ">=info" "$deb"
echo "lintian: no errors"

echo "=== installed tree, headless, on a local farm"
stage=$root/build-deb/stage
work=$(mktemp -d /tmp/velmora-install-XXXXXX)
farm_pid=
cleanup() {
  if [ -n "$farm_pid" ]; then kill "$farm_pid" 2>/dev/null || true; wait "$farm_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# Four sites: an address on the home page, one on a linked page, none, and no server.
source scripts/localfarm.sh
mkdir -p "$work/home"
four_site_farm "$work" 120 "$work/lists/sites.htm"

before=$(find "$stage" | sort)
(cd "$work" && env -u XDG_CONFIG_HOME -u XDG_DATA_HOME HOME="$work/home" \
   timeout 120 "$stage/usr/bin/velmora" --headless "$work/lists/sites.htm" \
   > "$work/out.txt" 2> "$work/err.txt") || { cat "$work/err.txt"; exit 1; }
cat "$work/out.txt"
grep -qP "^0\tssHomeFound\thttp://127.0.0.1:$port/a/$" "$work/out.txt"
grep -qP "^1\tssOtherFound\thttp://127.0.0.1:$port/b/$" "$work/out.txt"
grep -qP "^2\tssNotFound\thttp://127.0.0.1:$port/c/$" "$work/out.txt"
grep -qP "^3\tssFailed\thttp://127.0.0.1:1/$" "$work/out.txt"
test -s "$work/lists/sites/ORQ0.htm"
test -s "$work/lists/sites/ORQ1.htm"
test -d "$work/home/.local/share/velmora/ORQ"
test -d "$work/home/.config/velmora"
test "$(stat -c %a "$work/home/.config/velmora")" = 700
# Nothing was written beside the installed program.
test "$(find "$stage" | sort)" = "$before"
echo "installed tree: verdicts as expected, files in the XDG folders"

echo "=== installed tree, the window from its module"
# The program loads its window from ../lib/velmora/ beside itself once it is installed.
env -u XDG_CONFIG_HOME -u XDG_DATA_HOME HOME="$work/home" QT_QPA_PLATFORM=offscreen \
  "$stage/usr/bin/velmora" > "$work/window.txt" 2>&1 &
window_pid=$!
loaded=
for _ in $(seq 300); do
  if grep -q "$stage/usr/lib/velmora/velmora-window.so" "/proc/$window_pid/maps" 2>/dev/null; then loaded=1; break; fi
  sleep 0.1
done
kill "$window_pid" 2>/dev/null || true
wait "$window_pid" 2>/dev/null || true
[ -n "$loaded" ] || { cat "$work/window.txt"; echo "the installed window module was not loaded"; exit 1; }
echo "installed tree: the window comes from usr/lib/velmora/velmora-window.so"
