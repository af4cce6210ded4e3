#!/usr/bin/env bash
# The headless import as a whole process: `velmora --headless` over a 64 MB page whose 640,000
# links are none of them http: (so the list stays empty and nothing is fetched), beside
# linkscan (bench/tools), a plain C scan of the same page by the same rule that reads the file
# with read() into one buffer used again for every block and keeps nothing. Wall time, CPU,
# peak memory and page faults, the two taking turns run by run.
#
#   bash bench/headless.sh [--runs R] [--base BUILD] [--unclosed]
#
# --base BUILD also runs BUILD/velmora (a Release build of an earlier commit) in turns.
# --unclosed also imports a page of one link that never ends: "<a href=http://" and a billion
# bytes without a blank, a quote or a ">", whose import must cost memory for its sites (none),
# not for the link.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

runs=5 base= unclosed=
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --base) base=$(cd "$2" && pwd); shift 2 ;;
    --unclosed) unclosed=1; shift ;;
    *) echo "usage: $0 [--runs R] [--base BUILD] [--unclosed]" >&2; exit 2 ;;
  esac
done

bench_build velmora
dir=$BENCH_DIR/headless
mkdir -p "$dir/home"
rm -f "$dir"/*.txt
page=$dir/nohttp.htm
# 640,000 lines of 105 bytes: a link in one of five forms, none beginning with http:, padded
# with prose.
if [ ! -f "$page" ]; then
  awk 'BEGIN {
    prose = "<p>Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor incididunt ut labore.</p>"
    for (i = 0; i < 640000; i++) {
      f = i % 5
      if (f == 0) l = sprintf("<a href=\"https://site%d.test/\">Site %d</a>", i, i)
      else if (f == 1) l = sprintf("<A HREF=\x27/Page/%d.HTM\x27 class=x>Page %d</A>", i, i)
      else if (f == 2) l = sprintf("<link rel=stylesheet href=\"style%d.css\">", i)
      else if (f == 3) l = sprintf("<a href=mailto:info%d@site.test>mail</a>", i)
      else l = sprintf("<a href=ftp://files.test/%d.zip onclick=\x27f(1>2)\x27>file</a>", i)
      printf "%s%s\n", l, substr(prose, 1, 104 - length(l))
    }
  }' > "$page"
fi
cat "$page" > /dev/null
open=$dir/unclosed.htm
if [ -n "$unclosed" ] && [ ! -f "$open" ]; then
  { printf '<a href=http://'; head -c 1000000000 /dev/zero | tr '\0' 'a'; } > "$open"
fi
export HOME=$dir/home XDG_CONFIG_HOME=$dir/home/.config XDG_DATA_HOME=$dir/home/.local/share
load_before=$(load_now)
for ((r = 0; r < runs; r++)); do
  bench_time "$dir/linkscan.txt" "$BENCH_BUILD/tools/linkscan" "$page" > "$dir/linkscan.out"
  # An empty list ends the run at once; the exit status says so.
  bench_time "$dir/velmora.txt" "$BENCH_BUILD/velmora" --headless "$page" > "$dir/velmora.out" 2>&1 || true
  [ -z "$base" ] || bench_time "$dir/base.txt" "$base/velmora" --headless "$page" > /dev/null 2>&1 || true
  if [ -n "$unclosed" ]; then
    # linkscan carries an open link whole from block to block (quadratic here): the read alone
    # is the floor to compare with.
    bench_time "$dir/openscan.txt" dd if="$open" of=/dev/null bs=65536 status=none
    bench_time "$dir/open.txt" "$BENCH_BUILD/velmora" --headless "$open" > /dev/null 2>&1 || true
    [ -z "$base" ] || bench_time "$dir/openbase.txt" "$base/velmora" --headless "$open" > /dev/null 2>&1 || true
  fi
done
load_after=$(load_now)

size=$(stat -c %s "$page")
mb() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
row() { # NAME FILE [LINKSCAN-FILE]
  local wall cpu rss flt
  wall=$(median "$2" 1); cpu=$(cpu_median "$2"); rss=$(median "$2" 4); flt=$(median "$2" 6)
  printf '| %s | %.3f | %.3f | %s | %.0f | %s | %s |\n' "$1" "$wall" "$cpu" "$(mb "$rss")" "$flt" \
    "$(ratio "$wall" "$(median "${3:-$dir/linkscan.txt}" 1)")" "$(ratio "$((rss * 1024))" "$size")"
}

echo "## Headless import of a 64 MB page without http: links ($(date -u '+%Y-%m-%d %H:%M UTC'))"
echo
echo "Machine load: $load_before before, $load_after after. Medians of $runs runs, the two taking"
echo "turns; page of $size bytes, $(cat "$dir/linkscan.out")."
echo
echo "| process | wall s | CPU s | peak RSS MB | page faults | wall / linkscan | peak RSS / page |"
echo "|---|---:|---:|---:|---:|---:|---:|"
row linkscan "$dir/linkscan.txt"
row "velmora --headless" "$dir/velmora.txt"
[ -z "$base" ] || row "velmora --headless, base ($base)" "$dir/base.txt"
if [ -n "$unclosed" ]; then
  echo
  size=$(stat -c %s "$open")
  echo "One link never closed, a page of $size bytes:"
  echo
  echo "| process | wall s | CPU s | peak RSS MB | page faults | wall / dd | peak RSS / page |"
  echo "|---|---:|---:|---:|---:|---:|---:|"
  row "dd bs=64k (the read alone)" "$dir/openscan.txt" "$dir/openscan.txt"
  row "velmora --headless" "$dir/open.txt" "$dir/openscan.txt"
  [ -z "$base" ] || row "velmora --headless, base" "$dir/openbase.txt" "$dir/openscan.txt"
fi
echo
raw=(linkscan velmora)
[ -z "$base" ] || raw+=(base)
[ -z "$unclosed" ] || raw+=(openscan open)
[ -z "$unclosed" ] || [ -z "$base" ] || raw+=(openbase)
raw_runs "$dir" "${raw[@]}"
