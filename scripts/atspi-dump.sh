#!/usr/bin/env bash
# The window as a screen reader reads it: the program from the build tree (copied to a folder of
# its own, where it keeps its files) under Xvfb with the openbox window manager, in a session bus of its own with the AT-SPI bus and registry, its accessible tree and focus dumped
# with pyatspi after start, after an import by keyboard (Ctrl+O, the list's name typed while the
# completer lists it, Return), during and after a search started from the first entry by F5 over the four-site farm, with the name
# and value changes heard meanwhile. A reviewer's tool; prints to stdout.
#   bash scripts/atspi-dump.sh [BUILDDIR]      (default build)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$(realpath "${1:-build}")
py=/usr/bin/python3   # pyatspi is the system's package

if [ "${ATSPI_DUMP_SESSION:-}" != 1 ]; then
  bash scripts/install-deps.sh openbox xdotool python3-pyatspi dbus-x11 at-spi2-core
  [ -x "$build/velmora" ] || { echo "no $build/velmora: build the program first" >&2; exit 1; }
  pids=()
  trap 'kill "${pids[@]}" 2>/dev/null || true' EXIT
  source scripts/xdesktop.sh
  start_desktop 1024 768
  ATSPI_DUMP_SESSION=1 dbus-run-session -- bash "$0" "$build"
  exit
fi

work=$(mktemp -d /tmp/velmora-atspi-XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

source scripts/localfarm.sh
four_site_farm "$work" 300 "$work/lists/sites.htm"
pids+=("$farm_pid")

# The accessibility bus and its registry, as a desktop session starts them.
/usr/libexec/at-spi-bus-launcher --launch-immediately &
pids+=($!)
sleep 1

home=$work/home
mkdir -p "$home" "$work/prog"
cp "$build/velmora" "$build/velmora-window.so" "$build/velmora.svg" "$work/prog/"
(cd "$home" && exec env -u XDG_CONFIG_HOME -u XDG_DATA_HOME HOME="$home" LANG=C.UTF-8 LC_ALL=C.UTF-8 \
   QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$work/prog/velmora") &
pids+=($!)
for _ in $(seq 50); do xdotool search --name Velmorav1.2 >/dev/null 2>&1 && break; sleep 0.2; done
sleep 2

dump() {
  echo "=== $1"
  "$py" scripts/atspidump.py tree
  "$py" scripts/atspidump.py focus
  echo
}

dump "after start"

echo "=== the import by keyboard: Ctrl+O, the list's name typed, Return"
xdotool key ctrl+o; sleep 2
xdotool type --delay 40 "$work/lists/sites.htm"; sleep 1
"$py" scripts/atspidump.py focus
xdotool key Return; sleep 2
"$py" scripts/atspidump.py focus
echo

echo "=== Home (the first entry), F5 from the keyboard; what is heard for 8 s"
"$py" scripts/atspidump.py listen 8 > "$work/heard" &
listener=$!
sleep 1
xdotool key Home; sleep 0.3
xdotool key F5
sleep 0.5
dump "during the search"
wait "$listener"
cat "$work/heard"
echo
dump "after the search"
