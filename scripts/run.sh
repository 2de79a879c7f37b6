#!/usr/bin/env bash
# Installs what is missing and builds. With a display, opens the bundled example document in the
# editor; without one, exports it to a movie headlessly.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"
build="${KNT_BUILD_DIR:-$root/build}"
input="${1:-$root/examples/showcase.knt}"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$build/app/kinetrope" "$input"
fi
echo "No display found (neither DISPLAY nor WAYLAND_DISPLAY is set): exporting the example headlessly."
output="${2:-$root/build/showcase.mp4}"
KINETROPE_HEADLESS_EXPORT="$input" KINETROPE_HEADLESS_OUTPUT="$output" "$build/app/kinetrope"
echo "Movie: $output"
