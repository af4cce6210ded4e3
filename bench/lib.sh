# Shared by the bench scripts: building, timing, medians. Source it.

BENCH_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BENCH_BUILD=${VELMORA_BENCH_BUILD:-$BENCH_ROOT/build-bench}
BENCH_DIR=${VELMORA_BENCH_DIR:-/tmp/velmora-bench}

# bench_build TARGET...: a Release build of its own, two jobs at most (the machine is shared).
bench_build() {
  bash "$BENCH_ROOT/bench/install-bench-deps.sh"
  if [ ! -f "$BENCH_BUILD/build.ninja" ]; then
    cmake -S "$BENCH_ROOT" -B "$BENCH_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DVELMORA_TESTS=OFF -DVELMORA_BENCH=ON >/dev/null
  fi
  cmake --build "$BENCH_BUILD" -j 2 --target "$@" >/dev/null
  bench_tools
}

# bench_tools: the small C tools of bench/tools, built with the system's cc.
bench_tools() {
  mkdir -p "$BENCH_BUILD/tools"
  local src
  for src in "$BENCH_ROOT"/bench/tools/*.c; do
    local bin=$BENCH_BUILD/tools/$(basename "$src" .c)
    [ "$bin" -nt "$src" ] && [ "$bin" -nt "$BENCH_ROOT/bench/tools/readfile.h" ] || cc -O2 -Wall -o "$bin" "$src"
  done
}

# bench_time OUT CMD...: runs CMD and appends "wall user sys maxrss_kb exit minflt" to OUT (seconds,
# microsecond resolution; see tools/runstat.c).
bench_time() {
  [ -x "$BENCH_BUILD/tools/runstat" ] || bench_tools
  "$BENCH_BUILD/tools/runstat" "$@"
}

# median FILE COLUMN: the median of one column of numbers.
median() {
  awk -v c="$2" '{print $c}' "$1" | sort -g | awk '{v[NR]=$1} END {
    if (NR == 0) { print "nan"; exit }
    if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# probe_median KEY PREFIX: the median of KEY's value over the probe files $dir/PREFIX-<run>.txt
# (lines "key value"), with $dir the calling script's work directory.
probe_median() {
  for f in "$dir"/"$2"-[0-9]*.txt; do awk -v k="$1" '$1 == k {print $2}' "$f"; done > "$dir/$1.col"
  median "$dir/$1.col" 1
}

# cpu_median FILE: median of user + system time.
cpu_median() {
  awk '{print $2 + $3}' "$1" | sort -g | awk '{v[NR]=$1} END {
    if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# raw_runs DIR NAME...: each NAME's runs of DIR/NAME.txt (lines of bench_time) on one line, in a
# folded block of the results.
raw_runs() {
  local dir=$1 name
  shift
  echo "<details><summary>raw runs (wall user sys maxrss_kb exit minflt)</summary>"
  echo
  for name in "$@"; do echo "- $name: $(tr '\n' ';' < "$dir/$name.txt")"; done
  echo
  echo "</details>"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "nan" }'; }

load_now() { uptime | sed 's/.*load average: /load /'; }
