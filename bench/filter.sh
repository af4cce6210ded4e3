#!/usr/bin/env bash
# The list's kind chooser on a large list, in the window offscreen (velmora_probe):
#  - "import": the import of N sites alone (the plain way: nothing chosen), its longest stall;
#  - "choose": after the same import, each kind chosen in turn and back to all, twice, each
#    choice laid out and painted at once (longest choice reported);
#  - "run-all" / "run-kind": a run over the same list for --run-ms ms, every site a copy of a
#    farm site whose home page holds an "@" (one request each), so rows change kind as fast as
#    verdicts come: with all shown, and with the sites not searched shown (every verdict takes
#    a row away).
#    The worst stall of the main thread between the run's first and last hand-off is reported.
#
#   bash bench/filter.sh [--sites N] [--runs R] [--run-ms T] [--base BUILD]
#
# --base BUILD also runs BUILD/bench/velmora_probe (an earlier commit) for the import and the
# run with the sites not searched shown, in turns.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/farm/farm.sh"

sites=1000000 runs=3 run_ms=3000 base=
while [ $# -gt 0 ]; do
  case $1 in
    --sites) sites=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --run-ms) run_ms=$2; shift 2 ;;
    --base) base=$(cd "$2" && pwd); shift 2 ;;
    *) echo "usage: $0 [--sites N] [--runs R] [--run-ms T] [--base BUILD]" >&2; exit 2 ;;
  esac
done

bench_build velmora_probe
root=$(farm_generate 3)
trap farm_stop EXIT
farm_start "$root"
dir=$BENCH_DIR/filter
rm -rf "$dir"; mkdir -p "$dir/home"
awk -v n="$sites" -v port="$FARM_PORT" 'BEGIN { for (i = 0; i < n; i++) printf "<li><a href=\"http://127.0.0.1:%s/copy%d/site0/\">Site %d</a></li>\n", port, i, i }' \
  > "$dir/sites.htm"
export HOME=$dir/home XDG_CONFIG_HOME=$dir/home/.config XDG_DATA_HOME=$dir/home/.local/share
export QT_QPA_PLATFORM=offscreen
probe=$BENCH_BUILD/bench/velmora_probe
# A fresh list each time: no progress file, so no site was searched earlier.
fresh() { rm -rf "$dir/sites"; }
load_before=$(load_now)
for ((r = 0; r < runs; r++)); do
  fresh; VELMORA_PROBE=$dir/import-$r.txt VELMORA_PROBE_IMPORT=$dir/sites.htm \
    bench_time "$dir/import.txt" "$probe" >/dev/null 2>&1
  if [ -n "$base" ]; then
    fresh; VELMORA_PROBE=$dir/import-base-$r.txt VELMORA_PROBE_IMPORT=$dir/sites.htm \
      bench_time "$dir/import-base.txt" "$base/bench/velmora_probe" >/dev/null 2>&1
  fi
  fresh; VELMORA_PROBE=$dir/choose-$r.txt VELMORA_PROBE_IMPORT=$dir/sites.htm VELMORA_PROBE_FILTER=1 \
    bench_time "$dir/choose.txt" "$probe" >/dev/null 2>&1
  fresh; VELMORA_PROBE=$dir/run-all-$r.txt VELMORA_PROBE_IMPORT=$dir/sites.htm VELMORA_PROBE_START=1 \
    VELMORA_PROBE_RUN_MS=$run_ms bench_time "$dir/run-all.txt" "$probe" >/dev/null 2>&1
  fresh; VELMORA_PROBE=$dir/run-kind-$r.txt VELMORA_PROBE_IMPORT=$dir/sites.htm VELMORA_PROBE_START=1 \
    VELMORA_PROBE_RUN_MS=$run_ms VELMORA_PROBE_KIND=4 bench_time "$dir/run-kind.txt" "$probe" >/dev/null 2>&1
  if [ -n "$base" ]; then
    fresh; VELMORA_PROBE=$dir/run-kind-base-$r.txt VELMORA_PROBE_IMPORT=$dir/sites.htm VELMORA_PROBE_START=1 \
      VELMORA_PROBE_RUN_MS=$run_ms VELMORA_PROBE_KIND=4 bench_time "$dir/run-kind-base.txt" "$base/bench/velmora_probe" >/dev/null 2>&1
  fi
done
load_after=$(load_now)

echo "## The list's kind chooser: $sites sites ($(date -u '+%Y-%m-%d %H:%M UTC'), commit $(git -C "$BENCH_ROOT" rev-parse --short HEAD))"
echo
echo "Machine load: $load_before before, $load_after after. Medians of $runs runs (window offscreen)."
echo
echo "| what | longest stall or step ms | other |"
echo "|---|---:|---|"
echo "| import alone | $(probe_median import_stall_max_ms import) | import $(probe_median import_ms import) ms |"
[ -n "$base" ] && echo "| import alone, base | $(probe_median import_stall_max_ms import-base) | import $(probe_median import_ms import-base) ms |"
echo "| each kind chosen in turn (longest choice) | $(probe_median filter_choice_max_ms choose) | $(probe_median filter_choices choose) choices |"
echo "| run, all shown | $(probe_median stall_max_ms run-all) | p99 $(probe_median stall_p99_ms run-all) ms, $(probe_median workers run-all) verdicts |"
echo "| run, not searched shown | $(probe_median stall_max_ms run-kind) | p99 $(probe_median stall_p99_ms run-kind) ms, $(probe_median workers run-kind) verdicts |"
[ -n "$base" ] && echo "| run, not searched shown, base | $(probe_median stall_max_ms run-kind-base) | p99 $(probe_median stall_p99_ms run-kind-base) ms, $(probe_median workers run-kind-base) verdicts |"
echo
echo "Each run's figures:"
fronts=(import choose run-all run-kind)
[ -n "$base" ] && fronts+=(import-base run-kind-base)
for fe in "${fronts[@]}"; do
  echo "$fe: $(for f in "$dir/$fe"-[0-9]*.txt; do awk '$1=="import_stall_max_ms"||$1=="filter_choice_max_ms"||$1=="stall_max_ms"{printf "%s=%s ", $1, $2}' "$f"; echo -n "; "; done)"
done
echo
