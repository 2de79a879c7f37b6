#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through CTest.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup.sh"
# CI builds what the tests need: no benchmarks, no hand-test programs.
if [ -n "${CI:-}" ]; then
  bash "$root/scripts/build.sh" -DKNT_BUILD_BENCH=OFF -DKNT_BUILD_DEMOS=OFF
else
  bash "$root/scripts/build.sh"
fi
KNT_FUZZ_BUILD_DIR="${KNT_BUILD_DIR:-$root/build}-fuzz" bash "$root/scripts/fuzz.sh" build
build="${KNT_BUILD_DIR:-$root/build}"
export QT_QPA_PLATFORM=offscreen
# Where the tests find the checkout's examples and the built program.
export KNT_SOURCE_DIR="$root" KNT_BINARY_DIR="$(cd "$build" && pwd)"
cd "$build"
ctest --output-on-failure --parallel "$(nproc)" --timeout 600
