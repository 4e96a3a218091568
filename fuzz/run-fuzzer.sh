#!/usr/bin/env bash
# Fuzzes one entry point by hand on a copy of its corpus.
# Usage: fuzz/run-fuzzer.sh NAME [SECONDS] [BUILD_DIR]   (NAME as in NAME_fuzz.cpp)
# Build first (clang-16 and libfuzzer-16-dev):
#   CXX=clang++-16 cmake -S . -B build-fuzz -G Ninja -DQS_LIBFUZZER=ON
#   cmake --build build-fuzz --target NAME_fuzz
# Inputs may grow to 256 KiB, beyond the largest seed, so costs that need
# large inputs can be found; an input that takes over 30 s or 2 GiB is a
# finding like a crash. Findings land in BUILD_DIR/findings/NAME/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
name=${1:?usage: fuzz/run-fuzzer.sh NAME [SECONDS] [BUILD_DIR]}
seconds=${2:-300}
build=${3:-"$root/build-fuzz"}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$root/fuzz/corpus/$name/." "$work/"
findings="$build/findings/$name"
mkdir -p "$findings"
QT_QPA_PLATFORM=offscreen "$build/fuzz/${name}_fuzz" -max_total_time="$seconds" -max_len=262144 \
  -timeout=30 -rss_limit_mb=2048 -artifact_prefix="$findings/" "$work"
