#!/usr/bin/env bash
# A 100,000-site import: `velmora --headless` on a page of 100,000 http: links whose save
# directory's progress file already says 100000 (so nothing is fetched), the window importing
# the same page offscreen (velmora_probe, the program with the bench probe linked in), and
# ExtractLinks alone on the same page in process (bench_import). The window then scrolls its
# list from top to bottom in 200 painted steps (the longest is reported).
#
#   bash bench/import.sh [--runs R] [--sites N] [--record] [--base BUILD]
#
# --sites N imports N sites instead of 100,000 (the in-process figures stay on 100,000).
# --record keeps a verdict for each of them beside the progress file (a quarter each found on
# the home page, on another page, not found, failed with a socket error), so that the import's
# resume step reads them all back; the record's size is reported.
# --base BUILD also runs BUILD's velmora and velmora_probe (a Release build of an earlier
# commit) in turns with these, for before/after figures of one run.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

runs=5 sites=100000 base= record=
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --sites) sites=$2; shift 2 ;;
    --record) record=1; shift ;;
    --base) base=$(cd "$2" && pwd); shift 2 ;;
    *) echo "usage: $0 [--runs R] [--sites N] [--record] [--base BUILD]" >&2; exit 2 ;;
  esac
done

bench_build velmora velmora_probe bench_import extract_file
dir=$BENCH_DIR/import
rm -rf "$dir"; mkdir -p "$dir/sites" "$dir/home"
awk -v n="$sites" 'BEGIN { for (i = 0; i < n; i++) printf "<li><a href=\"http://www.site%d.example/\">Site %d</a></li>\n", i, i }' \
  > "$dir/sites.htm"
printf '[option]\ncurrentid=%d\n' "$sites" > "$dir/sites/ORQoption.ini"
if [ -n "$record" ]; then
  printf 'list=sites.htm\n' >> "$dir/sites/ORQoption.ini"
  awk -v n="$sites" 'BEGIN {
    printf "#velmora-verdicts\t1\tsites.htm\nposition\tstate\taddress\treason\tpage\n"
    for (i = 0; i < n; i++) {
      k = i % 4
      if (k == 0) printf "%d\tssHomeFound\thttp://www.site%d.example/\t\tORQ%d.htm\n", i, i, i
      else if (k == 1) printf "%d\tssOtherFound\thttp://www.site%d.example/\t\tORQ%d.htm\n", i, i, i
      else if (k == 2) printf "%d\tssNotFound\thttp://www.site%d.example/\t\t\n", i, i
      else printf "%d\tssFailed\thttp://www.site%d.example/\tSocket 错误: # 111\\r\\nConnection refused.\t\n", i, i
    }
  }' > "$dir/sites/ORQverdicts.tsv"
fi
echo "<html></html>" > "$dir/empty.htm"
export HOME=$dir/home XDG_CONFIG_HOME=$dir/home/.config XDG_DATA_HOME=$dir/home/.local/share
export QT_QPA_PLATFORM=offscreen
load_before=$(load_now)

# In process: Google Benchmark medians, in ms per run.
json=$dir/bench_import.json
"$BENCH_BUILD/bench/bench_import" --benchmark_repetitions="$runs" --benchmark_format=json \
  > "$json" 2>/dev/null
read -r extract_ms import_ms < <(/usr/bin/python3 -c '
import json, sys
d = json.load(open(sys.argv[1]))
med = {}
for b in d["benchmarks"]:  # the median where there are repetitions, else the one run
    if b.get("aggregate_name", "median") == "median":
        med[b["run_name"].split("/")[0]] = b["real_time"]
print("%.2f %.2f" % (med["BM_ExtractLinksOnly"], med["BM_Import"]))' "$json")

for ((r = 0; r < runs; r++)); do
  bench_time "$dir/extract.txt" "$BENCH_BUILD/bench/extract_file" "$dir/sites.htm" > "$dir/extract-$r.out"
  awk '{print $(NF - 1)}' "$dir/extract-$r.out" >> "$dir/extract-ms.txt"
  bench_time "$dir/headless.txt" "$BENCH_BUILD/velmora" --headless "$dir/sites.htm" >/dev/null 2>&1
  bench_time "$dir/headless-empty.txt" "$BENCH_BUILD/velmora" --headless "$dir/empty.htm" >/dev/null 2>&1 || true
  VELMORA_PROBE=$dir/window-$r.txt VELMORA_PROBE_IMPORT=$dir/sites.htm VELMORA_PROBE_SCROLL=1 \
    bench_time "$dir/window.txt" "$BENCH_BUILD/bench/velmora_probe" >/dev/null 2>&1
  if [ -n "$base" ]; then
    bench_time "$dir/headless-base.txt" "$base/velmora" --headless "$dir/sites.htm" >/dev/null 2>&1
    VELMORA_PROBE=$dir/window-base-$r.txt VELMORA_PROBE_IMPORT=$dir/sites.htm VELMORA_PROBE_SCROLL=1 \
      bench_time "$dir/window-base.txt" "$base/bench/velmora_probe" >/dev/null 2>&1
  fi
  VELMORA_PROBE=$dir/window-empty-$r.txt VELMORA_PROBE_IMPORT=$dir/empty.htm \
    bench_time "$dir/window-empty.txt" "$BENCH_BUILD/bench/velmora_probe" >/dev/null 2>&1
done
load_after=$(load_now)

ms() { awk -v w="$1" 'BEGIN { printf "%.1f", w * 1000 }'; }
cold_ms=$(median "$dir/extract-ms.txt" 1)
ext_ms=$(ms "$(median "$dir/extract.txt" 1)")
head_ms=$(ms "$(median "$dir/headless.txt" 1)")
empty_ms=$(ms "$(median "$dir/headless-empty.txt" 1)")
net_ms=$(awk -v a="$head_ms" -v b="$empty_ms" 'BEGIN { printf "%.1f", a - b }')
win_import=$(probe_median import_ms window)
win_paints=$(probe_median import_paints window)
win_stall=$(probe_median import_stall_max_ms window)
win_stall_end=$(probe_median import_stall_end_ms window)
win_sites=$(probe_median import_sites window)
win_rss=$(awk -v k="$(median "$dir/window.txt" 4)" 'BEGIN { printf "%.0f", k / 1024 }')
win_empty_rss=$(awk -v k="$(median "$dir/window-empty.txt" 4)" 'BEGIN { printf "%.0f", k / 1024 }')
head_rss=$(awk -v k="$(median "$dir/headless.txt" 4)" 'BEGIN { printf "%.0f", k / 1024 }')

echo "## $sites-site import ($(date -u '+%Y-%m-%d %H:%M UTC'))"
echo
echo "Machine load: $load_before before, $load_after after. Medians of $runs runs; page of"
echo "$(stat -c %s "$dir/sites.htm") bytes, $win_sites sites imported by the window."
if [ -n "$record" ]; then
  echo "A verdict kept for each site: the record beside the progress file holds"
  echo "$(stat -c %s "$dir/sites/ORQverdicts.tsv") bytes ($(awk -v b="$(stat -c %s "$dir/sites/ORQverdicts.tsv")" -v n="$sites" 'BEGIN { printf "%.1f", b / n }') per site), read back at the resume step."
fi
echo
echo "In a fresh process, reading the page and extracting its links costs ${cold_ms} ms (extract_file,"
echo "timed inside); warm, in a process that has done it before, ExtractLinks alone takes"
echo "${extract_ms} ms: most of the difference is the first touch of the memory the 100,000 targets take."
echo
echo "| what | ms | / ExtractLinks, fresh process | / ExtractLinks, warm |"
echo "|---|---:|---:|---:|"
echo "| ExtractLinks alone, warm (bench_import) | $extract_ms | | 1.00 |"
echo "| import without a view, warm (bench_import: read, extract, list, resume) | $import_ms | | $(ratio "$import_ms" "$extract_ms") |"
echo "| read + ExtractLinks alone, fresh process (extract_file, timed inside) | $cold_ms | 1.00 | |"
echo "| extract_file, whole process | $ext_ms | | |"
echo "| \`velmora --headless\`, whole process | $head_ms | $(ratio "$head_ms" "$cold_ms") | |"
echo "| \`velmora --headless\` less the same run on an empty page ($empty_ms ms) | $net_ms | $(ratio "$net_ms" "$cold_ms") | |"
echo "| window (offscreen), the import command after its dialog | $win_import | $(ratio "$win_import" "$cold_ms") | |"
echo
echo "Whole processes: \`velmora --headless\` / extract_file = $(ratio "$head_ms" "$ext_ms")."
echo "The window painted $win_paints times during its import; its longest stall meanwhile was"
echo "$win_stall ms, ending $win_stall_end ms into the import (probe events 1 ms apart)."
echo "Peak resident memory: window with the $sites entries $win_rss MB, window with an empty"
echo "list $win_empty_rss MB, headless import $head_rss MB (window / headless $(ratio "$win_rss" "$head_rss"))."
echo "Scrolling the list from top to bottom in $(probe_median scroll_steps window) painted steps: longest step"
echo "$(probe_median scroll_step_max_ms window) ms."
if [ -n "$base" ]; then
  base_head_ms=$(ms "$(median "$dir/headless-base.txt" 1)")
  echo
  echo "Base build ($base), same runs: \`velmora --headless\` $base_head_ms ms"
  echo "($(ratio "$base_head_ms" "$cold_ms") x read + extract), peak $(awk -v k="$(median "$dir/headless-base.txt" 4)" 'BEGIN { printf "%.0f", k / 1024 }') MB;"
  echo "window import $(probe_median import_ms window-base) ms ($(ratio "$(probe_median import_ms window-base)" "$cold_ms") x),"
  echo "longest stall $(probe_median import_stall_max_ms window-base) ms, $(probe_median import_paints window-base) paints, peak"
  echo "$(awk -v k="$(median "$dir/window-base.txt" 4)" 'BEGIN { printf "%.0f", k / 1024 }') MB; longest scroll step $(probe_median scroll_step_max_ms window-base) ms."
fi
echo
