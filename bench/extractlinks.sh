#!/usr/bin/env bash
# ExtractLinks on a generated 64 MB page beside the command-line tools on the same file:
# grep -o 'href=[^>]*', rg -o 'href=[^>]*' and a plain C memmem scan (tools/memscan.c).
#
#   bash bench/extractlinks.sh [--runs R]
#
# ExtractLinks and memscan are timed in-process on the page in memory; grep and rg as whole
# processes on the file in the page cache (their start-up is a few ms of a run of 100+ ms).
set -euo pipefail
source "$(dirname "$0")/lib.sh"

runs=5
[ "${1:-}" = --runs ] && runs=$2

bench_build bench_extractlinks
mkdir -p "$BENCH_DIR"
page=$BENCH_DIR/page64.htm
[ -f "$page" ] || "$BENCH_BUILD/bench/bench_extractlinks" --write-page "$page"
cat "$page" > /dev/null
mb=$(awk -v s="$(stat -c %s "$page")" 'BEGIN { print s / 1048576 }')
load_before=$(load_now)

# ExtractLinks: Google Benchmark's median of R repetitions; bytes_per_second is in bytes.
json=$BENCH_DIR/extractlinks.json
"$BENCH_BUILD/bench/bench_extractlinks" --benchmark_repetitions="$runs" \
  --benchmark_format=json > "$json" 2>/dev/null
read -r ours_rate kept_rate links < <(/usr/bin/python3 -c '
import json, sys
d = json.load(open(sys.argv[1]))
med = {}
for b in d["benchmarks"]:  # the median where there are repetitions, else the one run
    if b.get("aggregate_name", "median") == "median":
        med[b["run_name"].split("/")[0]] = b
a, k = med["BM_ExtractLinks"], med["BM_ExtractLinksKept"]
print("%.0f %.0f %d" % (a["bytes_per_second"] / 1048576, k["bytes_per_second"] / 1048576, a["links"]))' "$json")

read -r _ memmem_rate memmem_n < <("$BENCH_BUILD/tools/memscan" "$page" "$runs" | sed -n 1p)
read -r _ memchr_rate memchr_n < <("$BENCH_BUILD/tools/memscan" "$page" "$runs" | sed -n 2p)

# Output through wc: GNU grep stops at the first match when its output is /dev/null.
tool_rate() { # NAME CMD...
  local name=$1; shift
  rm -f "$BENCH_DIR/$name.txt"
  for ((r = 0; r < runs; r++)); do
    bench_time "$BENCH_DIR/$name.txt" bash -c "$* \"$page\" | wc -l > $BENCH_DIR/$name.count"
  done
  awk -v mb="$mb" -v w="$(median "$BENCH_DIR/$name.txt" 1)" 'BEGIN { printf "%.0f", mb / w }'
}
grep_c=$(tool_rate grep-c "LC_ALL=C grep -o 'href=[^>]*'")
grep_count=$(cat "$BENCH_DIR/grep-c.count")
grep_u=$(tool_rate grep-utf8 "LC_ALL=C.UTF-8 grep -o 'href=[^>]*'")
rg_rate=$(tool_rate rg "rg -o 'href=[^>]*'")
rg_count=$(cat "$BENCH_DIR/rg.count")
load_after=$(load_now)

echo "## ExtractLinks on a $(printf '%.0f' "$mb") MB page ($(date -u '+%Y-%m-%d %H:%M UTC'))"
echo
echo "Machine load: $load_before before, $load_after after. Medians of $runs runs."
echo
echo "| scan | MB/s | links found | ExtractLinks / it |"
echo "|---|---:|---:|---:|"
row() { printf '| %s | %s | %s | %s |\n' "$1" "$2" "$3" "$(ratio "$ours_rate" "$2")"; }
row "ExtractLinks (in process)" "$ours_rate" "$links"
row "ExtractLinks, list freed outside the timing" "$kept_rate" "$links"
row "memmem \"href=\" (C, in process)" "$memmem_rate" "$memmem_n"
row "memmem \"href=\" + memchr \">\" (C, in process)" "$memchr_rate" "$memchr_n"
row "grep -o 'href=[^>]*' (LC_ALL=C)" "$grep_c" "$grep_count"
row "grep -o 'href=[^>]*' (C.UTF-8)" "$grep_u" "$grep_count"
row "rg -o 'href=[^>]*'" "$rg_rate" "$rg_count"
echo
echo "ExtractLinks finds \"href=\" in any case (HREF= too) and copies each target, lower-cased;"
echo "memmem, grep and rg look for the lower-case bytes only."
echo
