#!/usr/bin/env bash
# run_fuzzer.sh <fuzzer> <libFuzzer arguments…>: skips (77) when the fuzzer was not built.
fuzzer="$1"; shift
if [ ! -x "$fuzzer" ]; then
  echo "fuzzer not built ($fuzzer); run scripts/fuzz.sh build"
  exit 77
fi
exec "$fuzzer" "$@"
