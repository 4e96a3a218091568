#!/usr/bin/env bash
# Sets up a fresh machine, builds Quillstone with its tests and runs them all.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" "$root/build" -DQS_BUILD_TESTS=ON
cd "$root/build"
ctest --output-on-failure --parallel "$(nproc)"
