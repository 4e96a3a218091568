#!/usr/bin/env bash
# Builds Quillstone and its tests with AddressSanitizer and
# UndefinedBehaviorSanitizer in a folder of their own and runs every test
# with leak detection on. Usage: scripts/test-sanitized.sh [BUILD_DIR]
# QS_JOBS and QS_TEST_JOBS set the compile jobs and the tests run at once
# (default: all cores).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build-sanitize"}
jobs=${QS_JOBS:-$(nproc)}
args=(-DQS_BUILD_TESTS=ON -DQS_SANITIZE=ON "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG")

# A fresh machine first gets the packages (setup.sh installs them and builds).
while read -r pkg; do
  [[ -z "$pkg" || "$pkg" == \#* ]] && continue
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    "$root/scripts/setup.sh" "$build" "${args[@]}"
    break
  fi
done < "$root/scripts/packages.txt"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${args[@]}"
cmake --build "$build" --parallel "$jobs"

# Whole allocation stacks, so the suppressions can name where an allocation
# came from even inside libraries built without frame pointers.
export ASAN_OPTIONS="detect_leaks=1:fast_unwind_on_malloc=0"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cd "$build"
ctest --output-on-failure --parallel "${QS_TEST_JOBS:-$(nproc)}"
