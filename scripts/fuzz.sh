#!/usr/bin/env bash
# Builds the document-reader fuzzer with clang (libFuzzer, ASan, UBSan) and runs it.
#   scripts/fuzz.sh build          build only (the test command does this)
#   scripts/fuzz.sh run [SECONDS]  fuzz from the committed corpus for SECONDS (default 600);
#                                  new inputs go to build-fuzz/corpus, crashes to build-fuzz/crashes
#   scripts/fuzz.sh seeds          rewrite the committed seed corpus from the test fixtures
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KNT_FUZZ_BUILD_DIR:-$root/build-fuzz}"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/kinetrope-ccache}"

build_fuzzer() {
  if [ ! -f "$build/build.ninja" ]; then
    CC=clang CXX=clang++ cmake -S "$root/fuzz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  fi
  cmake --build "$build" --parallel "${KNT_JOBS:-$(nproc)}"
}

case "${1:-run}" in
  build)
    build_fuzzer
    ;;
  seeds)
    build_fuzzer
    rm -f "$root"/fuzz/corpus/document/*
    "$build/make_document_seeds" "$root/fuzz/corpus/document"
    ;;
  run)
    build_fuzzer
    seconds="${2:-600}"
    mkdir -p "$build/corpus" "$build/crashes"
    "$build/document_fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -max_len=65536 \
      -artifact_prefix="$build/crashes/" -print_final_stats=1 \
      "$build/corpus" "$root/fuzz/corpus/document"
    ;;
  *)
    echo "usage: scripts/fuzz.sh build|run [SECONDS]|seeds" >&2
    exit 2
    ;;
esac
