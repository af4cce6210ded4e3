#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: once in a plain build, once under
# AddressSanitizer + UndefinedBehaviorSanitizer, once under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash scripts/install-deps.sh

jobs=$(nproc)
# A compiler cache, where one is installed, shortens a second run; CMake reads these at configure time.
if command -v ccache >/dev/null; then
  export CMAKE_CXX_COMPILER_LAUNCHER=ccache CMAKE_C_COMPILER_LAUNCHER=ccache
fi
run_suite() {
  local dir=$1 sanitize=$2
  echo "=== ${dir} (sanitize: ${sanitize:-none})"
  # Warnings are errors in the plain build, where the compiler sees the code as a user's does.
  cmake -S . -B "$dir" -G Ninja -DVELMORA_SANITIZE="$sanitize" \
        -DVELMORA_BENCH=$([ -z "$sanitize" ] && echo ON || echo OFF) \
        -DVELMORA_WERROR=$([ -z "$sanitize" ] && echo ON || echo OFF) >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 600
}

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# die_after_fork=0: QProcess forks the multi-threaded test process and the child only execs the
# program, which TSan would otherwise refuse.
export TSAN_OPTIONS="suppressions=$root/tests/tsan.supp:halt_on_error=1:second_deadlock_stack=1:die_after_fork=0"

run_suite build ""
# The package, its desktop entry and metainfo, and the installed tree on a local farm.
bash scripts/check-install.sh
run_suite build-asan "address,undefined"
run_suite build-tsan "thread"
# A short run of every fuzz target, built with clang in its own directory.
bash scripts/fuzz.sh 10
echo "all test suites passed"
