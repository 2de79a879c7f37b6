#!/usr/bin/env bash
# Builds the fuzzers of every reader of outside input with clang (libFuzzer, ASan, UBSan) and runs
# them. The targets: document (the document file), clipboard (the layers payload), response (the
# Messages API reply) and patch (apply_patch operations applied to a small fixed document).
#   scripts/fuzz.sh build                  build only (the test command does this)
#   scripts/fuzz.sh run [SECONDS] [TARGET] fuzz TARGET (default: document) from its committed corpus
#                                          for SECONDS (default 600; a longer session by hand:
#                                          scripts/fuzz.sh run 3600 patch); new inputs go to
#                                          build-fuzz/corpus/TARGET, crashes to build-fuzz/crashes/TARGET
#   scripts/fuzz.sh run-all [SECONDS]      each target in turn for SECONDS (default 600)
#   scripts/fuzz.sh merge [BYTES] [TARGET] choose afresh, from the committed inputs and the new ones
#                                          of at most BYTES (default 6144), a small set that reaches
#                                          all they reach beyond the seeds (libFuzzer -merge=1) and
#                                          commit that; without TARGET, every target
#   scripts/fuzz.sh seeds                  rewrite the seeds of every corpus from the test fixtures
#                                          (inputs the fuzzers found are kept)
# A crash is minimised with: build-fuzz/<target>_fuzzer -minimize_crash=1 -runs=10000 <crash file>;
# keep the minimised input in fuzz/regressions/<target>/ once it is mended.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KNT_FUZZ_BUILD_DIR:-$root/build-fuzz}"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/kinetrope-ccache}"
targets=(document clipboard response patch)
# Inputs the fuzzers found are named by their SHA-1; seeds have names of their own.
found='.*/[0-9a-f]{40}'

build_fuzzer() {
  if [ ! -f "$build/build.ninja" ]; then
    CC=clang CXX=clang++ cmake -S "$root/fuzz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  fi
  cmake --build "$build" --parallel "${KNT_JOBS:-$(nproc)}"
}

check_target() {
  for t in "${targets[@]}"; do [ "$t" = "$1" ] && return 0; done
  echo "unknown fuzz target '$1' (one of: ${targets[*]})" >&2
  exit 2
}

run_target() {
  local target="$1" seconds="$2"
  mkdir -p "$build/corpus/$target" "$build/crashes/$target"
  "$build/${target}_fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -max_len=65536 \
    -artifact_prefix="$build/crashes/$target/" -print_final_stats=1 \
    "$build/corpus/$target" "$root/fuzz/corpus/$target"
}

merge_target() {
  local target="$1" limit="$2" work
  work="$(mktemp -d)"
  mkdir "$work/chosen" "$work/candidates"
  mkdir -p "$build/corpus/$target"
  find "$root/fuzz/corpus/$target" -type f -regextype posix-extended ! -regex "$found" -exec cp {} "$work/chosen/" \;
  find "$root/fuzz/corpus/$target" "$build/corpus/$target" -type f -regextype posix-extended -regex "$found" \
    -size -"$((limit + 1))"c -exec cp {} "$work/candidates/" \;
  "$build/${target}_fuzzer" -merge=1 -timeout=10 -rss_limit_mb=4096 -max_len=65536 \
    "$work/chosen" "$work/candidates"
  find "$root/fuzz/corpus/$target" -type f -regextype posix-extended -regex "$found" -delete
  cp "$work/chosen/"* "$root/fuzz/corpus/$target/"
  rm -rf "$work"
  echo "fuzz/corpus/$target: $(ls "$root/fuzz/corpus/$target" | wc -l) files, $(du -sb "$root/fuzz/corpus/$target" | cut -f1) bytes"
}

case "${1:-run}" in
  build)
    build_fuzzer
    ;;
  seeds)
    build_fuzzer
    for t in "${targets[@]}"; do
      mkdir -p "$root/fuzz/corpus/$t"
      find "$root/fuzz/corpus/$t" -type f -regextype posix-extended ! -regex "$found" -delete
    done
    "$build/make_fuzz_seeds" "$root/fuzz/corpus"
    ;;
  run)
    target="${3:-document}"
    check_target "$target"
    build_fuzzer
    run_target "$target" "${2:-600}"
    ;;
  run-all)
    build_fuzzer
    for t in "${targets[@]}"; do run_target "$t" "${2:-600}"; done
    ;;
  merge)
    build_fuzzer
    limit="${2:-6144}"
    if [ -n "${3:-}" ]; then
      check_target "$3"
      merge_target "$3" "$limit"
    else
      for t in "${targets[@]}"; do merge_target "$t" "$limit"; done
    fi
    ;;
  *)
    echo "usage: scripts/fuzz.sh build | run [SECONDS] [TARGET] | run-all [SECONDS] | merge [BYTES] [TARGET] | seeds" >&2
    echo "  targets: ${targets[*]}" >&2
    exit 2
    ;;
esac
