#!/usr/bin/env bash
# Pictures of the packaged program (build-deb/stage/, made by scripts/package.sh when missing) as
# a user meets it: under Xvfb with the openbox window manager, a HOME of its own and a C locale,
# at QT_SCALE_FACTOR 1 and 2. Per scale: the window; 开始 reached by Shift+Tab; the open dialog;
# a search over a local farm running, stopped while its last worker still finishes, stopped, and
# started again with nothing left to search; the tooltip of a failed site; the site list's
# context menu; the list narrowed to the sites where an address was found (chosen from the
# keyboard); the open dialog again, in the list's folder; the export's save dialog; the window at
# its least size and maximised; a list of 24690 sites, 12345 of them failed in an earlier run,
# with the chooser on its longest entry and open, and on a kind without entries.
#   bash scripts/screenshots.sh [OUTDIR]      (default /tmp/velmora-shots)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=${1:-/tmp/velmora-shots}
bash scripts/install-deps.sh openbox xdotool imagemagick x11-utils wmctrl
[ -x build-deb/stage/usr/bin/velmora ] || bash scripts/package.sh >/dev/null
stage=$root/build-deb/stage
mkdir -p "$out"

work=$(mktemp -d /tmp/velmora-shots-XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

source scripts/localfarm.sh
four_site_farm "$work" 600 "$work/lists1/sites.htm"
pids+=("$farm_pid")
# A list per scale, so that each search starts from the first site.
mkdir -p "$work/lists2"
cp "$work/lists1/sites.htm" "$work/lists2/sites.htm"

# A long list searched half by an earlier run, whose sites all failed: its save directory holds
# the count and the record of those verdicts, as the program leaves them.
for scale in 1 2; do
  python3 - "$work/big$scale" <<'LIST'
import os, sys
folder = sys.argv[1]
os.makedirs(f"{folder}/big", exist_ok=True)
sites, done = 24690, 12345
with open(f"{folder}/big.htm", "w") as page:
    page.writelines(f'<a href="http://127.0.0.1:1/s{i}/">s{i}</a>\n' for i in range(sites))
with open(f"{folder}/big/ORQoption.ini", "w") as count:
    count.write(f"[option]\ncurrentid={done}\nlist=big.htm\n")
with open(f"{folder}/big/ORQverdicts.tsv", "w") as record:
    record.write("#velmora-verdicts\t1\tbig.htm\nposition\tstate\taddress\treason\tpage\n")
    record.writelines(f"{i}\tssFailed\thttp://127.0.0.1:1/s{i}/\tSocket 错误: # 111\\r\\nConnection refused.\t\n"
                      for i in range(done))
LIST
done

# Moves the pointer onto (AX, AY) of the window's inside, in pixels of scale 1.
hover() { xdotool mousemove --sync $((wx + $1 * scale)) $((wy + $2 * scale)); sleep 0.2
          xdotool mousemove --sync $((wx + $1 * scale + 1)) $((wy + $2 * scale)); }

source scripts/xdesktop.sh
for scale in 1 2; do
  start_desktop $((800 * scale + 224)) $((600 * scale + 168))
  home=$work/home$scale
  mkdir -p "$home"
  (cd "$home" && env -u XDG_CONFIG_HOME -u XDG_DATA_HOME HOME="$home" LANG=C.UTF-8 LC_ALL=C.UTF-8 \
     QT_SCALE_FACTOR=$scale XDG_DATA_DIRS="$stage/usr/share:/usr/share" "$stage/usr/bin/velmora") &
  pids+=($!)
  for _ in $(seq 50); do xdotool search --name Velmorav1.2 >/dev/null 2>&1 && break; sleep 0.2; done
  sleep 2
  win=$(xdotool search --name Velmorav1.2 | head -n 1)
  eval "$(xwininfo -id "$win" | awk '/Absolute upper-left X/ {print "wx=" $4} /Absolute upper-left Y/ {print "wy=" $4}')"
  xdotool windowactivate --sync "$win"
  import -window root "$out/x$scale-1-window.png"
  xdotool key shift+Tab shift+Tab shift+Tab; sleep 0.5   # from the list back to 开始
  import -window root "$out/x$scale-1b-toolbar-focus.png"
  xdotool key Tab Tab Tab; sleep 0.3

  xdotool key ctrl+o; sleep 2
  import -window root "$out/x$scale-2-open-dialog.png"
  xdotool type --delay 40 "$work/lists$scale/sites.htm"; sleep 0.5
  xdotool key Escape; sleep 0.3; xdotool key Return; sleep 1.5
  xdotool windowactivate --sync "$win"; xdotool key F5; sleep 2
  # Three sites searched, the refused one waiting to be tried again.
  import -window root "$out/x$scale-3-running.png"
  xdotool key shift+F5; sleep 0.5
  import -window root "$out/x$scale-4-stopping.png"
  sleep 6   # the refused site's worker ends: the whole list has its verdicts
  import -window root "$out/x$scale-5-stopped.png"
  xdotool key F5; sleep 1
  import -window root "$out/x$scale-6-nothing-to-do.png"
  xdotool key shift+F5; sleep 0.5

  hover 73 153; sleep 1.8   # the fourth entry: the refused site
  import -window root "$out/x$scale-7-tooltip-failed-site.png"
  hover 73 90; xdotool click 3; sleep 1   # the first entry: found on its home page
  import -window root "$out/x$scale-8-context-menu.png"
  xdotool key Escape; sleep 0.3
  xdotool windowactivate --sync "$win"
  xdotool key ctrl+l Down; sleep 1   # the kind chooser, one down: the sites found
  import -window root "$out/x$scale-9-filter-found.png"
  xdotool key Up; sleep 0.3
  xdotool key ctrl+o; sleep 2
  import -window root "$out/x$scale-10-open-dialog-again.png"
  xdotool key Escape; sleep 0.5
  xdotool windowactivate --sync "$win"
  xdotool key ctrl+e; sleep 2
  import -window root "$out/x$scale-11-export-dialog.png"
  xdotool key Escape; sleep 0.5
  xdotool windowsize "$win" 300 200; sleep 1.5   # the window manager keeps the least size
  import -window root "$out/x$scale-12-least-size.png"
  wmctrl -i -r "$win" -b add,maximized_vert,maximized_horz; sleep 1.5
  import -window root "$out/x$scale-13-maximised.png"
  wmctrl -i -r "$win" -b remove,maximized_vert,maximized_horz; sleep 1

  xdotool windowactivate --sync "$win"; xdotool key ctrl+o; sleep 2
  xdotool type --delay 20 "$work/big$scale/big.htm"; sleep 0.5
  xdotool key Escape; sleep 0.3; xdotool key Return; sleep 3
  xdotool windowactivate --sync "$win"
  xdotool key ctrl+l Down Down Down; sleep 1   # 连上服务器失败, the longest entry
  import -window root "$out/x$scale-14-chooser-five-digits.png"
  xdotool key alt+Down; sleep 1
  import -window root "$out/x$scale-15-chooser-open.png"
  xdotool key Escape; sleep 0.3
  xdotool key Up Up; sleep 1   # 找到Email, of which there is none
  import -window root "$out/x$scale-16-empty-kind.png"
  xdotool windowactivate --sync "$win"; xdotool key alt+F4; sleep 1
done
ls "$out"
