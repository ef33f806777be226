#!/usr/bin/env bash
# Installs every Debian package Lumasil needs to build, test and run.
# Idempotent: when everything is present it only checks and returns.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git ccache
  clang-format
  juce-modules-source juce-tools lv2-dev patch
  liblilv-dev sordi
  libreaderwriterqueue-dev libconcurrentqueue-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libasound2-dev libfreetype-dev libx11-dev libxext-dev libxinerama-dev
  libxrandr-dev libxcursor-dev libgl-dev libcurl4-gnutls-dev
  libgtk-3-dev libwebkit2gtk-4.0-dev
  fonts-league-spartan
  xvfb xauth
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi

echo "Installing: ${missing[*]}"
# Wait for another installer (a second checkout's set-up) rather than fail on its lock.
lock=(-o DPkg::Lock::Timeout=900)
$sudo apt-get "${lock[@]}" update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get "${lock[@]}" install -y -qq --no-install-recommends "${missing[@]}"
