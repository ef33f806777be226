#!/usr/bin/env bash
# Builds the libraries the Windows build needs for the target from Debian's own source packages
# (libjpeg-turbo, libpng, GoogleTest; zlib comes built as libz-mingw-w64-dev), once, into a cache
# keyed by their source versions, the compiler's and this script's own:
# ${LUMASIL_WINDOWS_CACHE:-~/.cache/lumasil-windows}/<key>. Prints that folder (the CMake
# toolchain's LUMASIL_WINDOWS_PREFIX). scripts/setup-windows.sh installs what this needs first.
set -euo pipefail
cd "$(dirname "$0")/.."

# The libraries' source versions as apt would fetch them, the compiler's and this script's own: the
# cache's key.
version_of() { apt-cache showsrc --only-source "$1" | sed -n 's/^Version: //p' | sort -V | tail -n 1; }
jpeg_version=$(version_of libjpeg-turbo)
png_version=$(version_of libpng1.6)
gtest_version=$(version_of googletest)
gcc_version=$(x86_64-w64-mingw32-g++-posix -dumpfullversion)
recipe=$(sha256sum scripts/windows-libraries.sh | cut -c1-12)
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
