#!/usr/bin/env bash
# Builds the document-reader fuzzer with clang (libFuzzer, ASan, UBSan) and runs it.
#   scripts/fuzz.sh build          build only (the test command does this)
#   scripts/fuzz.sh run [SECONDS]  fuzz from the committed corpus for SECONDS (default 600; for a
#                                  longer session by hand: scripts/fuzz.sh run 3600); new inputs go
#                                  to build-fuzz/corpus, crashes to build-fuzz/crashes
#   scripts/fuzz.sh merge [BYTES]  choose afresh, from the committed inputs and the new ones of at
#                                  most BYTES (default 6144), a small set that reaches all they
#                                  reach beyond the seeds (libFuzzer -merge=1) and commit that
#   scripts/fuzz.sh seeds          rewrite the committed corpus from the test fixtures (this drops
#                                  merged inputs)
# A crash is minimised with: build-fuzz/document_fuzzer -minimize_crash=1 -runs=10000 <crash file>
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
  merge)
    # The named seeds stay; the inputs the fuzzer found (named by their SHA-1) are chosen afresh
    # from the committed ones and the new ones of at most BYTES, smallest first.
    build_fuzzer
    limit="${2:-6144}"
    work="$(mktemp -d)"
    trap 'rm -rf "$work"' EXIT
    mkdir "$work/chosen" "$work/candidates"
    found='.*/[0-9a-f]{40}'
    find "$root/fuzz/corpus/document" -type f -regextype posix-extended ! -regex "$found" -exec cp {} "$work/chosen/" \;
    find "$root/fuzz/corpus/document" "$build/corpus" -type f -regextype posix-extended -regex "$found" \
      -size -"$((limit + 1))"c -exec cp {} "$work/candidates/" \;
    "$build/document_fuzzer" -merge=1 -timeout=10 -rss_limit_mb=4096 -max_len=65536 \
      "$work/chosen" "$work/candidates"
    find "$root/fuzz/corpus/document" -type f -regextype posix-extended -regex "$found" -delete
    cp "$work/chosen/"* "$root/fuzz/corpus/document/"
    echo "fuzz/corpus/document: $(ls "$root/fuzz/corpus/document" | wc -l) files, $(du -sb "$root/fuzz/corpus/document" | cut -f1) bytes"
    ;;
  *)
    echo "usage: scripts/fuzz.sh build | run [SECONDS] | merge [BYTES] | seeds" >&2
    echo "  run fuzzes for SECONDS (default 600); a longer session: scripts/fuzz.sh run 3600" >&2
    exit 2
    ;;
esac
