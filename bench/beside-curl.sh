#!/usr/bin/env bash
# Velmora's own cost: the headless run beside one curl --parallel --parallel-max 10 fetching
# exactly the requests Velmora makes, on the site farm served by one nginx worker, in turns.
#
#   bash bench/beside-curl.sh [--sites N] [--runs R] [--cases "0 0/pinned 20 0/own ..."]
#                             [--base BUILD] [--nginx-workers W]
#
# A case is a latency in ms (through delayproxy.py when not 0), "/pinned" for the farm and both
# clients on CPUs 0 and 1 (taskset; the machine keeps those two free for this), "/own" for every
# site on an address of its own (127.1.X.Y, farm_site_host). All sites on one address and port
# let curl keep its ten connections for every request, while Velmora keeps a connection within a
# site only (300 connections); with an address per site curl, too, connects once per site (at
# least: two of a site's requests under way at once take two). --base BUILD
# also runs BUILD/velmora (a Release build of an earlier commit) in the same turns. Prints, per
# case, the medians of R runs of wall and CPU time (user + system, all threads and children),
# each as a ratio to curl's, and Velmora's ratios to the base; and the hand-offs to the main
# thread per request (velmora_probe of each build, one run apart), and the CPU time nginx spent
# on each tool's runs. nginx runs W worker processes (default 2, as bench/compare.sh's farm).
#
# Targets (issue 30): with no delay, Velmora's wall <= 0.6 x and CPU <= 1.0 x curl's; pinned,
# wall <= 0.8 x and CPU <= 1.0 x; with 20 ms no slower than the base.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/farm/farm.sh"

sites=300 runs=7 cases="0 0/pinned 20 0/own 0/own/pinned 20/own" base= nginx_workers=2
while [ $# -gt 0 ]; do
  case $1 in
    --sites) sites=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --cases) cases=$2; shift 2 ;;
    --base) base=$(cd "$2" && pwd); shift 2 ;;
    --nginx-workers) nginx_workers=$2; shift 2 ;;
    *) echo "usage: $0 [--sites N] [--runs R] [--cases \"0 0/pinned 20 0/own ...\"] [--base BUILD] [--nginx-workers W]" >&2; exit 2 ;;
  esac
done

bench_build velmora velmora_probe
root=$(farm_generate "$sites")
trap farm_stop EXIT
FARM_WORKERS=$nginx_workers

work=$BENCH_DIR/beside-curl
tools=(velmora curl)
[ -z "$base" ] || tools+=(base)

# run_tool TOOL PORT RESULTFILE [PIN...]
run_tool() {
  local tool=$1 port=$2 result=$3 scratch=$work/scratch
  shift 3
  rm -rf "$scratch"; mkdir -p "$scratch"
  case $tool in
    velmora | base)
      local program=$BENCH_BUILD/velmora
      [ "$tool" = velmora ] || program=$base/velmora
      cp "$work/list-$port.htm" "$scratch/list.htm"
      "$@" "$BENCH_BUILD/tools/runstat" "$result" "$program" --headless "$scratch/list.htm" \
        >"$scratch/out.txt" 2>/dev/null ;;
    curl)
      "$@" "$BENCH_BUILD/tools/runstat" "$result" curl --parallel --parallel-max 10 -s --no-progress-meter \
        -K "$work/curl-$port.cfg" 2>/dev/null ;;
  esac
}

# nginx_us: the CPU time of nginx's workers so far, in microseconds.
nginx_us() {
  local pid total=0
  for pid in $(pgrep -P "$(cat "$FARM_DIR/nginx/nginx.pid")"); do
    total=$((total + $(awk '{print int($1 / 1000)}' "/proc/$pid/schedstat")))
  done
  echo "$total"
}

# handoffs PROBE PORT: the probe's count of hand-offs for one run of the list.
handoffs() {
  rm -rf "$work/scratch"; mkdir -p "$work/scratch"
  cp "$work/list-$2.htm" "$work/scratch/list.htm"
  VELMORA_PROBE=$work/probe.txt "$1" --headless "$work/scratch/list.htm" >"$work/scratch/out.txt" 2>/dev/null
  awk '$1 == "handoffs" {print $2}' "$work/probe.txt"
}

echo "## Velmora beside curl --parallel: $sites sites, $runs runs per tool ($(date -u '+%Y-%m-%d %H:%M UTC'))"
echo
echo "nginx with $nginx_workers worker processes; commit $(git -C "$BENCH_ROOT" rev-parse --short HEAD)${base:+, base $base}; $(nproc) CPUs."
echo
for case in $cases; do
  ms=${case%%/*}
  pin=()
  FARM_CPUS=
  if [[ $case == */pinned* ]]; then
    FARM_CPUS=0,1
    pin=(taskset -c 0,1)
  fi
  FARM_OWN_HOSTS=0
  [[ $case != */own* ]] || FARM_OWN_HOSTS=$sites
  rm -rf "$work"; mkdir -p "$work"
  farm_start "$root" >/dev/null
  port=$FARM_PORT
  if [ "$ms" != 0 ]; then
    farm_proxy_start "$ms"
    port=$FARM_PROXY_PORT
  fi
  farm_list "$sites" "$port" > "$work/list-$port.htm"

  # A first run, not counted, names the requests Velmora makes: curl fetches exactly those.
  mark=$(farm_log_mark)
  new_handoffs=$(handoffs "$BENCH_BUILD/bench/velmora_probe" "$port")
  farm_log_since "$mark" > "$work/urls.txt"
  reqs=$(wc -l < "$work/urls.txt")
  base_handoffs=
  [ -z "$base" ] || base_handoffs=$(handoffs "$base/bench/velmora_probe" "$port")
  farm_curl_config "$port" < "$work/urls.txt" > "$work/curl-$port.cfg"
  tallies=$(tail -n 6 "$work/scratch/out.txt" | head -n 5 | tr '\n' ' ')

  declare -A requests=() conns=() served=()
  load_before=$(load_now)
  for ((r = 1; r <= runs; r++)); do
    for tool in "${tools[@]}"; do
      mark=$(farm_log_mark); cmark=$(farm_conn_mark); before=$(nginx_us)
      run_tool "$tool" "$port" "$work/$tool.txt" "${pin[@]}"
      echo $(( $(nginx_us) - before )) >> "$work/$tool-nginx.txt"
      requests[$tool]=$(farm_log_since "$mark" | wc -l)
      conns[$tool]=$(farm_conns_since "$cmark")
    done
  done
  load_after=$(load_now)
  farm_proxy_stop
  farm_stop

  cw=$(median "$work/curl.txt" 1); cc=$(cpu_median "$work/curl.txt")
  vw=$(median "$work/velmora.txt" 1); vc=$(cpu_median "$work/velmora.txt")
  echo "### $ms ms per request$([ "$FARM_OWN_HOSTS" != 0 ] && echo ", each site on an address of its own")$([ -n "$FARM_CPUS" ] && echo ", farm and clients pinned to CPUs $FARM_CPUS")"
  echo
  echo "Machine load: $load_before before, $load_after after. Velmora's tallies: $tallies"
  echo "Hand-offs to the main thread: $new_handoffs ($(ratio "$new_handoffs" "$reqs") per request)${base:+; base $base_handoffs ($(ratio "$base_handoffs" "$reqs") per request)}."
  echo
  echo "| tool | requests | connections | wall s | CPU s | nginx CPU s | wall / curl | CPU / curl |"
  echo "|---|---:|---:|---:|---:|---:|---:|---:|"
  for tool in "${tools[@]}"; do
    w=$(median "$work/$tool.txt" 1); c=$(cpu_median "$work/$tool.txt")
    printf '| %s | %s | %s | %.3f | %.3f | %.3f | %s | %s |\n' "$tool" "${requests[$tool]}" "${conns[$tool]}" "$w" "$c" \
      "$(awk -v u="$(median "$work/$tool-nginx.txt" 1)" 'BEGIN { print u / 1e6 }')" "$(ratio "$w" "$cw")" "$(ratio "$c" "$cc")"
  done
  echo
  echo "Velmora / curl: wall $(ratio "$vw" "$cw"), CPU $(ratio "$vc" "$cc")."
  if [ -n "$base" ]; then
    echo "Velmora / base: wall $(ratio "$vw" "$(median "$work/base.txt" 1)"), CPU $(ratio "$vc" "$(cpu_median "$work/base.txt")")."
  fi
  echo
  raw_runs "$work" "${tools[@]}"
  echo
done
