#!/usr/bin/env bash
# Installs the Debian packages that are missing, then configures and builds.
# Usage: scripts/setup.sh BUILD_DIR [extra cmake arguments]
# QS_BUILD_TARGETS (space-separated) builds only those targets; QS_JOBS
# overrides the parallel job count.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build"}
shift || true

missing=()
while read -r pkg; do
  [[ -z "$pkg" || "$pkg" == \#* ]] && continue
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done < "$root/scripts/packages.txt"
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

# One compile job per core, but no more than one per 1.5 GB of available
# memory: a C++ compile of this code base takes up to about that much.
jobs=${QS_JOBS:-}
if [[ -z "$jobs" ]]; then
  cores=$(nproc)
  available_kb=$(awk '/^MemAvailable:/ {print $2}' /proc/meminfo 2>/dev/null || echo 0)
  jobs=$((available_kb / 1572864))
  ((jobs > cores)) && jobs=$cores
  ((jobs < 1)) && jobs=1
fi

# Configure only when the folder is new or the arguments changed; a
# configured folder re-runs CMake by itself when a CMakeLists.txt changes.
# Qt's search for the optional XKB library prints a harmless "Could NOT find
# XKB" line, which is left out.
args=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@")
stamp="$build/.qs-configure-args"
if [[ ! -f "$build/CMakeCache.txt" || ! -f "$stamp" || "$(cat "$stamp")" != "${args[*]}" ]]; then
  mkdir -p "$build"
  cmake -S "$root" -B "$build" "${args[@]}" 2>&1 | { grep -v 'Could NOT find XKB' || true; }
  printf '%s' "${args[*]}" > "$stamp"
fi

targets=()
for target in ${QS_BUILD_TARGETS:-}; do
  targets+=(--target "$target")
done
cmake --build "$build" --parallel "$jobs" "${targets[@]}"
