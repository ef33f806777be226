#!/usr/bin/env bash
# Installs what the Windows cross-build and its tests need on a Debian machine: MinGW-w64 (posix
# threads), Wine, NSIS and zip from Debian, and the target libraries built from Debian's own source
# packages (libjpeg-turbo, libpng, GoogleTest; zlib comes built as libz-mingw-w64-dev).
#
# The libraries are built once into a cache keyed by their source versions and the compiler's,
# ${LUMASIL_WINDOWS_CACHE:-~/.cache/lumasil-windows}/<key>, and reused after that. The last line
# printed is that folder (the CMake toolchain's LUMASIL_WINDOWS_PREFIX).
# Idempotent: when everything is present it only checks and prints the folder.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  cmake ninja-build pkg-config ccache dpkg-dev
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev libz-mingw-w64-dev
  wine64 wine xvfb xauth
  nsis zip unzip
  # The screenshot comparison of the editor.
  imagemagick
)

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
lock=(-o DPkg::Lock::Timeout=900)

# The source packages come from Debian's archive: a deb-src entry beside the system's own, added
# once, for the suites the system's binary entries name.
sources=/etc/apt/sources.list.d/lumasil-deb-src.sources
updated=no
if ! apt-get indextargets --format '$(CREATED_BY)' 2>/dev/null | grep -q '^Sources$'; then
  if [ ! -f "$sources" ]; then
    echo "Adding Debian's source packages to apt ($sources)"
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
  $sudo apt-get "${lock[@]}" update -qq
  updated=yes
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}" >&2
  [ "$updated" = yes ] || $sudo apt-get "${lock[@]}" update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get "${lock[@]}" install -y -qq --no-install-recommends \
    "${missing[@]}" >&2
fi

# The libraries' source versions as apt would fetch them, the compiler's and this script's own: the
# cache's key.
version_of() { apt-cache showsrc --only-source "$1" | sed -n 's/^Version: //p' | sort -V | tail -n 1; }
jpeg_version=$(version_of libjpeg-turbo)
png_version=$(version_of libpng1.6)
gtest_version=$(version_of googletest)
gcc_version=$(x86_64-w64-mingw32-g++-posix -dumpfullversion)
recipe=$(sha256sum "$0" | cut -c1-12)
key=$(echo "jpeg-${jpeg_version}_png-${png_version}_gtest-${gtest_version}_gcc-${gcc_version}_${recipe}" |
  tr -c 'A-Za-z0-9._+\n-' _)
cache=${LUMASIL_WINDOWS_CACHE:-$HOME/.cache/lumasil-windows}
prefix="$cache/$key"

if [ ! -f "$prefix/.complete" ]; then
  echo "Building the target libraries from Debian's sources into $prefix" >&2
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  rm -rf "$prefix"
  mkdir -p "$prefix"
  toolchain="$PWD/cmake/MinGW64.cmake"
  (
    cd "$work"
    apt-get source -qq --only-source libjpeg-turbo="$jpeg_version" libpng1.6="$png_version" \
      googletest="$gtest_version" >/dev/null 2>&1 ||
      apt-get source --only-source libjpeg-turbo="$jpeg_version" libpng1.6="$png_version" \
        googletest="$gtest_version"
  ) >&2
  configure() {
    local src=$1 dir=$2
    shift 2
    cmake -S "$src" -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
      -DLUMASIL_WINDOWS_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_C_COMPILER_LAUNCHER= -DCMAKE_CXX_COMPILER_LAUNCHER= \
      -Wno-dev "$@" >/dev/null
    cmake --build "$dir" -j"$(nproc)" >/dev/null
    cmake --install "$dir" >/dev/null
  }
  # Static, without the SIMD code (which needs nasm) and the TurboJPEG API: JUCE only decodes the
  # odd JPEG through the classic API.
  configure "$(echo "$work"/libjpeg-turbo-*/)" "$work/jpeg" -DENABLE_SHARED=OFF -DWITH_SIMD=OFF \
    -DWITH_TURBOJPEG=OFF
  # JUCE includes jpeglib.h inside a namespace of its own and takes `boolean` from there; the
  # generated header skips that typedef when windows.h has come first (its rpcndr.h defines one in
  # the global namespace), which it always has in JUCE. The two are the same type.
  sed -i 's/^#ifndef __RPCNDR_H__ .*$/#if 1 \/* boolean is wanted in the including namespace *\//' \
    "$prefix/include/jconfig.h"
  grep -q '^#if 1 /\* boolean' "$prefix/include/jconfig.h"
  # JUCE's JPEG code also reads the library's internal header, which is not installed.
  cp "$(echo "$work"/libjpeg-turbo-*/)jpegint.h" "$prefix/include/"
  configure "$(echo "$work"/libpng1.6-*/)" "$work/png" -DPNG_SHARED=OFF -DPNG_TESTS=OFF \
    -DPNG_EXECUTABLES=OFF -DPNG_BUILD_ZLIB=OFF \
    -DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include
  configure "$(echo "$work"/googletest-*/)" "$work/gtest" -DBUILD_SHARED_LIBS=OFF -DBUILD_GMOCK=ON \
    -DINSTALL_GTEST=ON
  touch "$prefix/.complete"
fi
echo "$prefix"
