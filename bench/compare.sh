#!/usr/bin/env bash
# Velmora's headless run beside the tools a user would pick instead, on the same site farm in
# the same run: the curl ceiling (exactly the URLs Velmora asked for, one curl with ten
# parallel transfers, with and without keep-alive), a curl + xargs -P 10 pipeline, and
# wget2 --recursive --level=1.
#
#   bash bench/compare.sh [--sites N] [--runs R] [--latency "0 20"]
#
# Prints a Markdown table per latency: medians of R runs of wall time, CPU time (user + system)
# and peak resident memory, each as a ratio to Velmora. The tools run interleaved, so every
# ratio compares runs taken under the same load.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/farm/farm.sh"

sites=300 runs=5 latencies="0 20"
while [ $# -gt 0 ]; do
  case $1 in
    --sites) sites=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --latency) latencies=$2; shift 2 ;;
    *) echo "usage: $0 [--sites N] [--runs R] [--latency \"0 20\"]" >&2; exit 2 ;;
  esac
done

bench_build velmora velmora_probe
velmora=$BENCH_BUILD/velmora
root=$(farm_generate "$sites")
trap farm_stop EXIT
farm_start "$root"

work=$BENCH_DIR/compare
tools=(velmora velmora-tmpfs ceiling ceiling-close xargs wget2)
# velmora-tmpfs: the same run with the list (and so the save directory) on /dev/shm, which
# shows what storing the searched count after every site costs on the disk.
# ceiling-close: the ceiling with a new connection for every request (Connection: close).
shm=/dev/shm/velmora-bench-$$

run_tool() { # TOOL PORT RESULTFILE
  local tool=$1 port=$2 result=$3 scratch=$work/scratch
  rm -rf "$scratch"; mkdir -p "$scratch"
  case $tool in
    velmora)
      cp "$work/list-$port.htm" "$scratch/list.htm"
      bench_time "$result" "$velmora" --headless "$scratch/list.htm" >"$scratch/out.txt" 2>/dev/null ;;
    velmora-tmpfs)
      rm -rf "$shm"; mkdir -p "$shm"
      cp "$work/list-$port.htm" "$shm/list.htm"
      bench_time "$result" "$velmora" --headless "$shm/list.htm" >"$scratch/out.txt" 2>/dev/null
      rm -rf "$shm" ;;
    ceiling-close)
      bench_time "$result" curl --parallel --parallel-immediate --parallel-max 10 -s --no-progress-meter -H "Connection: close" \
        -K "$work/ceiling-$port.cfg" 2>/dev/null ;;
    ceiling)
      bench_time "$result" curl --parallel --parallel-immediate --parallel-max 10 -s --no-progress-meter -K "$work/ceiling-$port.cfg" 2>/dev/null ;;
    xargs)
      OUT=$scratch bench_time "$result" xargs -P 10 -n 1 bash "$BENCH_ROOT/bench/peers/curlsite.sh" \
        < "$work/urls-$port.txt" ;;
    wget2)
      bench_time "$result" wget2 --recursive --level=1 --max-threads=10 -q -P "$scratch" \
        -i "$work/urls-$port.txt" 2>/dev/null || true ;;
  esac
}

echo "## Site farm: $sites sites, $runs runs per tool ($(date -u '+%Y-%m-%d %H:%M UTC'))"
echo
for ms in $latencies; do
  rm -rf "$work"; mkdir -p "$work"
  port=$FARM_PORT
  if [ "$ms" != 0 ]; then
    farm_proxy_start "$ms"
    port=$FARM_PROXY_PORT
  fi
  farm_list "$sites" "$port" > "$work/list-$port.htm"
  for ((n = 0; n < sites; n++)); do echo "http://127.0.0.1:$port/site$n/"; done > "$work/urls-$port.txt"

  # A first Velmora run, not counted, names the requests its plan makes: the ceiling fetches
  # exactly those.
  # It runs with the probe linked in (velmora_probe), which counts the workers' hand-offs.
  mark=$(farm_log_mark)
  rm -rf "$work/scratch"; mkdir -p "$work/scratch"
  cp "$work/list-$port.htm" "$work/scratch/list.htm"
  VELMORA_PROBE=$work/probe.txt "$BENCH_BUILD/bench/velmora_probe" --headless "$work/scratch/list.htm" \
    > "$work/scratch/out.txt" 2>/dev/null
  farm_log_since "$mark" > "$work/velmora-urls.txt"
  handoffs=$(awk '$1 == "handoffs" {print $2}' "$work/probe.txt")
  farm_curl_config "$port" < "$work/velmora-urls.txt" > "$work/ceiling-$port.cfg"
  tail -n 6 "$work/scratch/out.txt" | head -n 5 | tr '\n' ' ' > "$work/velmora-tallies.txt"

  declare -A requests=() conns=()
  load_before=$(load_now)
  for ((r = 1; r <= runs; r++)); do
    for tool in "${tools[@]}"; do
      mark=$(farm_log_mark); cmark=$(farm_conn_mark)
      run_tool "$tool" "$port" "$work/$tool.txt"
      requests[$tool]=$(farm_log_since "$mark" | wc -l)
      conns[$tool]=$(farm_conns_since "$cmark")
    done
  done
  load_after=$(load_now)
  farm_proxy_stop

  vw=$(median "$work/velmora.txt" 1); vc=$(cpu_median "$work/velmora.txt"); vm=$(median "$work/velmora.txt" 4)
  echo "### Latency $ms ms per request ($([ "$ms" = 0 ] && echo "nginx direct" || echo "through delayproxy.py, new connection $((2 * ms)) ms"))"
  echo
  echo "Machine load: $load_before before, $load_after after. Velmora's tallies: $(cat "$work/velmora-tallies.txt")"
  echo "Velmora's workers made $handoffs hand-offs to the main thread ($(ratio "$handoffs" "$(wc -l < "$work/velmora-urls.txt")") per request)."
  echo
  echo "| tool | requests | connections | wall s | CPU s | peak RSS MB | wall / Velmora | CPU / Velmora | RSS / Velmora |"
  echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|"
  for tool in "${tools[@]}"; do
    w=$(median "$work/$tool.txt" 1); c=$(cpu_median "$work/$tool.txt"); m=$(median "$work/$tool.txt" 4)
    printf '| %s | %s | %s | %.3f | %.3f | %.1f | %s | %s | %s |\n' "$tool" "${requests[$tool]}" "${conns[$tool]}" "$w" "$c" \
      "$(awk -v k="$m" 'BEGIN{print k/1024}')" "$(ratio "$w" "$vw")" "$(ratio "$c" "$vc")" "$(ratio "$m" "$vm")"
  done
  echo
  echo "Velmora / ceiling: wall $(ratio "$vw" "$(median "$work/ceiling.txt" 1)"), CPU $(ratio "$vc" "$(cpu_median "$work/ceiling.txt")");"
  echo "Velmora / ceiling with a new connection per request: wall $(ratio "$vw" "$(median "$work/ceiling-close.txt" 1)")."
  # One chain of requests per site and one connection per site: at best each site's first
  # request costs what a new connection costs, every other one what a kept one costs.
  floor=$(awk -v s="$sites" -v r="${requests[velmora]}" -v c="$(median "$work/ceiling-close.txt" 1)" \
    -v k="$(median "$work/ceiling.txt" 1)" 'BEGIN { printf "%.3f", s / r * c + (r - s) / r * k }')
  echo "This design's floor from the same run (each site's first request at the new-connection"
  echo "ceiling's pace, the rest at the keep-alive ceiling's): $floor s; Velmora / floor = $(ratio "$vw" "$floor")."
  echo
  raw_runs "$work" "${tools[@]}"
  echo
done
