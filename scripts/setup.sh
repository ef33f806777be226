#!/usr/bin/env bash
# Installs every Debian package Lumasil needs to build, test and run, and any packages named as
# arguments (scripts/setup-windows.sh names the Windows build's).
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
  libxrandr-dev libxcursor-dev libxrender-dev libgl-dev libjack-jackd2-dev
  fonts-league-spartan
  xvfb xauth
  # The release: the package, its man page and its checks as installed.
  dpkg-dev help2man lintian lilv-utils desktop-file-utils
  # Tests only: a JACK server for the Standalone's test (its dummy driver needs no sound card),
  # valgrind for the renderer's input files (scripts/memcheck.sh), and MPFR, the reference the
  # maths functions are measured against.
  jackd2 valgrind libmpfr-dev
  "$@"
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
# jackd2 asks whether to allow real-time priority; the tests run it without.
echo 'jackd2 jackd/tweak_rt_limits boolean false' | $sudo debconf-set-selections
# Wait for another installer (a second checkout's set-up) rather than fail on its lock.
lock=(-o DPkg::Lock::Timeout=900)
$sudo apt-get "${lock[@]}" update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get "${lock[@]}" install -y -qq --no-install-recommends "${missing[@]}"
