#!/usr/bin/env bash
# Sets up a fresh machine, builds Quillstone and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" "$root/build" -DQS_BUILD_TESTS=OFF
exec "$root/build/src/quillstone" "$@"
