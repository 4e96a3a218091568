#!/usr/bin/env bash
# Sets up a fresh machine, builds Quillstone with its tests and runs them all.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# The same folder and flags as scripts/run.sh, so running one after the other
# rebuilds nothing. Line tables only (-g1): backtraces keep file and line, and
# the build needs a fifth of the disk that full debug information takes.
"$root/scripts/setup.sh" "$root/build" -DQS_BUILD_TESTS=ON \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"

# Tests run in parallel, one per core and per 1.5 GB of available memory.
jobs=${QS_JOBS:-}
if [[ -z "$jobs" ]]; then
  cores=$(nproc)
  available_kb=$(awk '/^MemAvailable:/ {print $2}' /proc/meminfo 2>/dev/null || echo 0)
  jobs=$((available_kb / 1572864))
  ((jobs > cores)) && jobs=$cores
  ((jobs < 1)) && jobs=1
fi
cd "$root/build"
ctest --output-on-failure --parallel "$jobs"
