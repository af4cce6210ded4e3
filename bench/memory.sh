#!/usr/bin/env bash
# Peak resident memory: a 2,000-site headless run on the farm (copies of the 300 farm sites,
# at loopback speed), beside the 300-site run and a run on an empty page; and the window
# (offscreen) holding 100,000 entries beside the window with an empty list.
#
#   bash bench/memory.sh [--runs R]
set -euo pipefail
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/farm/farm.sh"

runs=5
[ "${1:-}" = --runs ] && runs=$2

bench_build velmora velmora_probe
root=$(farm_generate 300)
trap farm_stop EXIT
farm_start "$root"

dir=$BENCH_DIR/memory
rm -rf "$dir"; mkdir -p "$dir/home"
list() { # COUNT FILE
  { echo "<html><body>"
    for ((k = 0; k < $1; k++)); do
      echo "<a href=\"http://127.0.0.1:$FARM_PORT/copy$k/site$((k % 300))/\">site $k</a>"
    done
    echo "</body></html>"; } > "$2"
}
list 2000 "$dir/s2000.htm"
list 300 "$dir/s300.htm"
echo "<html></html>" > "$dir/empty.htm"
for ((i = 0; i < 100000; i++)); do
  echo "<li><a href=\"http://www.site$i.example/\">Site $i</a></li>"
done > "$dir/s100k.htm"
mkdir -p "$dir/s100k"
printf '[option]\ncurrentid=100000\n' > "$dir/s100k/ORQoption.ini"
export HOME=$dir/home XDG_CONFIG_HOME=$dir/home/.config XDG_DATA_HOME=$dir/home/.local/share
export QT_QPA_PLATFORM=offscreen

load_before=$(load_now)
for ((r = 0; r < runs; r++)); do
  for n in s2000 s300 empty; do
    rm -rf "${dir:?}/$n"
    bench_time "$dir/$n.txt" "$BENCH_BUILD/velmora" --headless "$dir/$n.htm" > "$dir/$n.out" 2>/dev/null || true
  done
  VELMORA_PROBE=$dir/probe.txt VELMORA_PROBE_IMPORT=$dir/s100k.htm \
    bench_time "$dir/window100k.txt" "$BENCH_BUILD/bench/velmora_probe" >/dev/null 2>&1
  VELMORA_PROBE=$dir/probe.txt VELMORA_PROBE_IMPORT=$dir/empty.htm \
    bench_time "$dir/window0.txt" "$BENCH_BUILD/bench/velmora_probe" >/dev/null 2>&1
done
load_after=$(load_now)

mb() { awk -v k="$(median "$dir/$1.txt" 4)" 'BEGIN { printf "%.1f", k / 1024 }'; }
echo "## Peak resident memory ($(date -u '+%Y-%m-%d %H:%M UTC'))"
echo
echo "Machine load: $load_before before, $load_after after. Medians of $runs runs."
echo "2,000-site run's tallies: $(tail -n 6 "$dir/s2000.out" | head -n 5 | tr '\n' ' ')"
echo
echo "| run | peak RSS MB | wall s |"
echo "|---|---:|---:|"
for n in s2000 s300 empty; do
  printf '| `velmora --headless`, %s | %s | %.2f |\n' \
    "$(case $n in s2000) echo "2,000 sites";; s300) echo "300 sites";; *) echo "empty page";; esac)" \
    "$(mb "$n")" "$(median "$dir/$n.txt" 1)"
done
printf '| window (offscreen) holding 100,000 entries | %s | %.2f |\n' "$(mb window100k)" "$(median "$dir/window100k.txt" 1)"
printf '| window (offscreen), empty list | %s | %.2f |\n' "$(mb window0)" "$(median "$dir/window0.txt" 1)"
echo
