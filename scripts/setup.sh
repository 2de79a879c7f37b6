#!/usr/bin/env bash
# Installs, idempotently, every Debian 12 package Kinetrope needs to build, test and run.
# apt-get update runs only when something is missing.
set -euo pipefail

PACKAGES=(
  # toolchain
  g++ cmake ninja-build ccache pkg-config git
  clang libclang-rt-14-dev llvm clang-format python3
  # libraries
  qt6-base-dev qt6-svg-dev libqt6opengl6-dev qt6-multimedia-dev qtkeychain-qt6-dev
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev
  libegl-dev libgl-dev libegl1 libgl1-mesa-dri libgbm1
  libfontconfig-dev
  nlohmann-json3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  # run time: ffprobe for tests, fonts, icons
  ffmpeg fonts-inter fonts-dejavu-core breeze-icon-theme
  # desktop integration checks and trying the windows as a person would (a PulseAudio server with a
  # null sink stands in for a sound card when listening to playback)
  desktop-file-utils xdg-utils shared-mime-info xvfb xauth xdotool imagemagick x11-utils pulseaudio
  pulseaudio-utils sox stress-ng openbox
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
