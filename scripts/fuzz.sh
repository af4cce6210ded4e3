#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in fuzz-build/ and runs each for SECONDS (default 10)
# from the seed corpus in fuzz/corpus/. New inputs the fuzzer finds go to fuzz-build/corpus/,
# never into the repository; a crash leaves its input in fuzz-build/ and fails the script.
#   bash scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
dir=fuzz-build

cmake -S . -B "$dir" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DVELMORA_FUZZ=ON -DVELMORA_WERROR=ON \
      -DVELMORA_TESTS=OFF -DVELMORA_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" --target velmora_fuzzers -j 2

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
for target in pagetext savedpage profile httpreply httpaddress textcode idnhost terminal verdictrecord; do
  work="$dir/corpus/$target"
  mkdir -p "$work"
  echo "=== fuzz_$target for ${seconds}s"
  # -timeout: no single input may take more than 10 s (the HTTP target's limits are 1 s).
  "$dir/fuzz/fuzz_$target" "$work" "fuzz/corpus/$target" -max_total_time="$seconds" \
      -timeout=10 -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1 \
      -artifact_prefix="$dir/crash-$target-" 2>&1 \
    | grep -E "^(INFO: Seed|#[0-9]+ *DONE|stat::number_of_executed_units|stat::peak_rss_mb|==[0-9]+==|SUMMARY|property violated|Done )" || true
  # grep's status must not hide the fuzzer's.
  test "${PIPESTATUS[0]}" -eq 0
done
