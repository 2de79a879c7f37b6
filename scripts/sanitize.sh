#!/usr/bin/env bash
# Builds every target with AddressSanitizer and UndefinedBehaviorSanitizer into build-asan/ and runs
# all tests there (slow: not part of the CI run).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup.sh"
build="${KNT_ASAN_BUILD_DIR:-$root/build-asan}"
KNT_BUILD_DIR="$build" bash "$root/scripts/build.sh" -DKNT_ASAN=ON -DKNT_BUILD_BENCH=OFF
export QT_QPA_PLATFORM=offscreen
# The corpus and fuzz-regression tests find the checkout and the build through these.
export KNT_SOURCE_DIR="$root" KNT_BINARY_DIR="$build"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
cd "$build"
ctest --output-on-failure --parallel "$(nproc)" --timeout 1200 -E 'fuzz'
