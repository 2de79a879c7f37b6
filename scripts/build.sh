#!/usr/bin/env bash
# Configures and builds Kinetrope into build/ (Ninja, ccache, precompiled headers).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KNT_BUILD_DIR:-$root/build}"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/kinetrope-ccache}"
export CCACHE_SLOPPINESS="pch_defines,time_macros,include_file_mtime,include_file_ctime"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
# Build folders share cached objects (the debug info names the folder that compiled first).
export CCACHE_NOHASHDIR=1
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
# Configure when the folder is new or was configured with other options: an existing folder must
# build what these options ask for, not what it was first set up with.
options="-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $*"
stamp="$build/.knt-configure-options"
if [ ! -f "$build/build.ninja" ] || [ "$(cat "$stamp" 2>/dev/null)" != "$options" ]; then
  # Options left out must take their defaults again, not the values cached from the last configure.
  rm -f "$build/CMakeCache.txt"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
  printf '%s' "$options" >"$stamp"
fi
cmake --build "$build" --parallel "${KNT_JOBS:-$(nproc)}" ${KNT_TARGETS:+--target $KNT_TARGETS}
