#!/usr/bin/env bash
# The main thread under load: ten workers downloading 300 KB pages from the farm at loopback
# speed (each big site is a home page and nine linked pages of 300,000 bytes, none with an
# "@"), headless and with the window offscreen. velmora_probe (the program with bench/probe.cpp
# linked in) reports the longest time the main thread kept a posted event waiting, the
# workers' hand-offs per second and the main thread's CPU time per hand-off (all it did from
# the first hand-off to the last, divided by their number).
#
#   bash bench/mainthread.sh [--sites N] [--runs R] [--base BUILD]
#
# --base BUILD also runs BUILD/bench/velmora_probe (a Release build of an earlier commit, made
# with the same CMake options) in turns with this one, for before/after figures of one run.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/farm/farm.sh"

sites=100 runs=5 base=
while [ $# -gt 0 ]; do
  case $1 in
    --sites) sites=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --base) base=$(cd "$2" && pwd); shift 2 ;;
    *) echo "usage: $0 [--sites N] [--runs R] [--base BUILD]" >&2; exit 2 ;;
  esac
done

bench_build velmora_probe
root=$(farm_generate 300)
trap farm_stop EXIT
farm_start "$root"

dir=$BENCH_DIR/mainthread
rm -rf "$dir"; mkdir -p "$dir/home"
{ echo "<html><body>"
  for ((n = 0; n < sites; n++)); do echo "<a href=\"http://127.0.0.1:$FARM_PORT/big$n/\">big $n</a>"; done
  echo "</body></html>"; } > "$dir/big.htm"
export HOME=$dir/home XDG_CONFIG_HOME=$dir/home/.config XDG_DATA_HOME=$dir/home/.local/share
export QT_QPA_PLATFORM=offscreen
# front ends: "headless", "window", and with --base "headless-base", "window-base".
fronts=(headless window)
[ -n "$base" ] && fronts+=(headless-base window-base)
load_before=$(load_now)
for ((r = 0; r < runs; r++)); do
  for fe in "${fronts[@]}"; do
    probe=$BENCH_BUILD/bench/velmora_probe
    [[ $fe == *-base ]] && probe=$base/bench/velmora_probe
    rm -rf "$dir/big"
    if [[ $fe == headless* ]]; then
      VELMORA_PROBE=$dir/$fe-$r.txt \
        bench_time "$dir/$fe.txt" "$probe" --headless "$dir/big.htm" >/dev/null 2>&1
    else
      VELMORA_PROBE=$dir/$fe-$r.txt VELMORA_PROBE_IMPORT=$dir/big.htm VELMORA_PROBE_START=1 \
        bench_time "$dir/$fe.txt" "$probe" >/dev/null 2>&1
    fi
  done
done
load_after=$(load_now)

echo "## Main thread under load: $sites sites of ten 300 KB pages ($(date -u '+%Y-%m-%d %H:%M UTC'))"
echo
echo "Machine load: $load_before before, $load_after after. Medians of $runs runs; the worst"
echo "stall of each run is its longest wait of a probe event (posted 1 ms apart)."
echo
echo "| front end | wall s | CPU s | worst stall ms | p99 wait ms | hand-offs | hand-offs/s | workers | main CPU ms | main CPU µs / hand-off |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
for fe in "${fronts[@]}"; do
  printf '| %s | %.2f | %.2f | %s | %s | %s | %s | %s | %s | %s |\n' "$fe" "$(median "$dir/$fe.txt" 1)" \
    "$(cpu_median "$dir/$fe.txt")" "$(probe_median stall_max_ms "$fe")" "$(probe_median stall_p99_ms "$fe")" \
    "$(probe_median handoffs "$fe")" "$(probe_median handoffs_per_s "$fe")" "$(probe_median workers "$fe")" \
    "$(probe_median main_cpu_ms "$fe")" "$(probe_median main_cpu_per_handoff_us "$fe")"
done
echo
echo "Worst stalls of each run:"
for fe in "${fronts[@]}"; do
  echo "$fe $(for f in "$dir/$fe"-[0-9]*.txt; do awk '$1=="stall_max_ms"{printf "%s ", $2}' "$f"; done)ms;"
done
if [ -n "$base" ]; then
  echo
  for fe in headless window; do
    echo "$fe: main CPU per hand-off $(ratio "$(probe_median main_cpu_per_handoff_us "$fe")" \
      "$(probe_median main_cpu_per_handoff_us "$fe-base")") x the base's, main CPU in all" \
      "$(ratio "$(probe_median main_cpu_ms "$fe")" "$(probe_median main_cpu_ms "$fe-base")") x," \
      "hand-offs $(ratio "$(probe_median handoffs "$fe")" "$(probe_median handoffs "$fe-base")") x."
  done
fi
echo
