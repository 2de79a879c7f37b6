#!/usr/bin/env bash
# Installs what is missing, builds, and exports the bundled example document to a movie headlessly.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"
build="${KNT_BUILD_DIR:-$root/build}"
input="${1:-$root/examples/showcase.knt}"
output="${2:-$root/build/showcase.mp4}"
KINETROPE_HEADLESS_EXPORT="$input" KINETROPE_HEADLESS_OUTPUT="$output" "$build/app/kinetrope"
echo "Movie: $output"
