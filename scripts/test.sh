#!/usr/bin/env bash
# Sets up a fresh machine, builds Quillstone with its tests and runs them all.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# Line tables only (-g1): backtraces keep file and line, and the build needs a
# fifth of the disk that full debug information takes.
"$root/scripts/setup.sh" "$root/build" -DQS_BUILD_TESTS=ON \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
cd "$root/build"
ctest --output-on-failure --parallel "$(nproc)"
