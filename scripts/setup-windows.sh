#!/usr/bin/env bash
# Installs what the Windows cross-build and its tests need on a Debian machine: MinGW-w64 (posix
# threads), Wine, NSIS, ImageMagick from Debian, a deb-src entry for Debian's source packages, and
# then the target libraries built from those sources (scripts/windows-libraries.sh, cached).
# The last line printed is the libraries' folder (the CMake toolchain's LUMASIL_WINDOWS_PREFIX).
# Idempotent: when everything is present it only checks and prints the folder.
set -euo pipefail
cd "$(dirname "$0")/.."

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi

# The source packages come from Debian's archive: a deb-src entry beside the system's own, added
# once, for the suites the system's binary entries name.
sources=/etc/apt/sources.list.d/lumasil-deb-src.sources
if ! apt-get indextargets --format '$(CREATED_BY)' 2>/dev/null | grep -q '^Sources$'; then
  if [ ! -f "$sources" ]; then
    echo "Adding Debian's source packages to apt ($sources)" >&2
    suites=$( (grep -h '^Suites:' /etc/apt/sources.list.d/*.sources 2>/dev/null | head -n 1 |
      sed 's/^Suites: *//') || true)
    if [ -z "$suites" ]; then
      codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
      suites="$codename $codename-updates"
    fi
    $sudo tee "$sources" >/dev/null <<EOF
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: $suites
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  fi
  $sudo apt-get -o DPkg::Lock::Timeout=900 update -qq
fi

# The Linux build's packages with the Windows build's: JUCE, the queue headers and CMake serve
# both builds, and the tests compare the two.
scripts/setup.sh \
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev libz-mingw-w64-dev \
  wine64 wine nsis dpkg-dev \
  imagemagick x11-utils python3 >&2

# The target libraries, built once into the cache (their script prints the folder).
exec scripts/windows-libraries.sh
