#!/usr/bin/env bash
# Makes the release: the Debian package lumasil_<version>_<arch>.deb and the archive
# lumasil-<version>-linux-<arch>.tar.gz, both in build/dist/ (from the test build's tree).
#   scripts/package.sh                 build, stage and pack
#   scripts/package.sh --check         the same, then scripts/check-package.sh on the results
# The version is the project's (project(... VERSION) in CMakeLists.txt); the package's
# dependencies come from the libraries its binaries link and load.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

check=0
if [ "${1:-}" = "--check" ]; then
    check=1
fi

build=${LUMASIL_BUILD_DIR:-build}
dist="$build/dist"
version=$(sed -n 's/^project(Lumasil VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
arch=$(dpkg --print-architecture)
if [ -z "$version" ]; then
    echo "package: no project version in CMakeLists.txt" >&2
    exit 1
fi
# The date of the last commit, so that the same tree packs the same files.
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}
maintainer=${LUMASIL_MAINTAINER:-"Lumasil developers <packages@lumasil.audio>"}

# The test build's tree: in CI everything here is built already.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target Lumasil_VST3 Lumasil_LV2 Lumasil_Standalone lumasil-render

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Staged where dpkg-shlibdeps expects a package's files: debian/<package> beside debian/control.
root="$work/debian/lumasil"
DESTDIR="$root" cmake --install "$build" --prefix /usr >/dev/null

# Strip as Debian's helpers do; the plug-in bundles are copied as folders, so strip every ELF.
elves=()
while IFS= read -r -d '' f; do
    if [ "$(head -c 4 "$f" | od -An -c | tr -d ' ')" = '177ELF' ]; then
        elves+=("$f")
    fi
done < <(find "$root" -type f -print0)
strip --strip-unneeded --remove-section=.comment --remove-section=.note "${elves[@]}"

doc="$root/usr/share/doc/lumasil"
man="$root/usr/share/man/man1"
mkdir -p "$doc"
help2man --no-info --version-string="$version" \
    --name="render audio files through the Lumasil reverb" \
    --output="$man/lumasil-render.1" "$root/usr/bin/lumasil-render"
cp README.md "$doc/"
{
    cat packaging/copyright
    # The typeface's own notice, as it came with the font.
    sed -n '/^Files: \*/,$p' resources/LeagueSpartanMedium-LICENSE.txt |
        sed '1s|.*|Files: resources/LeagueSpartanMedium.otf|'
} >"$doc/copyright"
changed=$(date -u -R -d "@$SOURCE_DATE_EPOCH")
printf 'lumasil (%s) unstable; urgency=medium\n\n  * Release %s.\n\n -- %s  %s\n' \
    "$version" "$version" "$maintainer" "$changed" >"$work/changelog"
gzip -9n -c "$work/changelog" >"$doc/changelog.gz"
gzip -9n "$man"/*.1

# Owner root (dpkg-deb --root-owner-group); folders and programs 755, everything else 644.
find "$root" -type d -exec chmod 0755 {} +
find "$root" -type f -exec chmod 0644 {} +
chmod 0755 "$root/usr/bin/"*

# Dependencies, from what the binaries link, and from the libraries JUCE opens by name at run
# time: the X11 ones the windows need (Depends), and libjack, without which the Standalone
# still runs on ALSA (Recommends). Each of those comes in as a stub that links them, so the
# distribution's own records of those libraries give the package names and versions.
printf 'Source: lumasil\n\nPackage: lumasil\nArchitecture: any\n' >"$work/debian/control"
# The stubs sit in the staged tree while they are read (dpkg-shlibdeps wants what it reads in a
# package's tree, one with a DEBIAN folder), and the warnings of their unused links are left out.
stubs="$root/stubs"
mkdir -p "$stubs" "$root/DEBIAN"
cc -shared -o "$stubs/x11.so" -Wl,--no-as-needed -lX11 -lXext -lXcursor -lXinerama -lXrender -lXrandr
cc -shared -o "$stubs/jack.so" -Wl,--no-as-needed -ljack
relative=("${elves[@]#"$work"/}")
deps=$(cd "$work" && dpkg-shlibdeps -O --warnings=1 -edebian/lumasil/stubs/x11.so \
    "${relative[@]/#/-e}" -dRecommends -edebian/lumasil/stubs/jack.so)
rm -r "$stubs"
depends=$(sed -n 's/^shlibs:Depends=//p' <<<"$deps")
recommends=$(sed -n 's/^shlibs:Recommends=//p' <<<"$deps")

cat >"$root/DEBIAN/control" <<EOF
Package: lumasil
Version: $version
Architecture: $arch
Maintainer: $maintainer
Installed-Size: $(du -sk --exclude=DEBIAN "$root" | cut -f1)
Depends: $depends
Recommends: $recommends
Section: sound
Priority: optional
Homepage: https://lumasil.audio
Description: stereo algorithmic reverb (LV2, VST3 and standalone)
 Lumasil is a plate-style algorithmic reverb: pre-delay, input diffusion,
 a modulated tank with a bass multiplier and damping, an output equaliser
 and a dry/wet mix, with a decay-time read-out.
 .
 This package holds the LV2 and VST3 plug-ins, for hosts such as Ardour,
 the standalone program lumasil (ALSA or JACK) and the offline renderer
 lumasil-render, which renders audio files and measures impulse responses.
EOF
(cd "$root" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum) >"$root/DEBIAN/md5sums"
chmod 0644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"

mkdir -p "$dist"
deb="$dist/lumasil_${version}_${arch}.deb"
rm -f "$deb"
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null

# The archive: the same files laid out as in a home folder, so that one copy installs them.
name="lumasil-$version-linux-$arch"
home="$work/$name"
mkdir -p "$home/.lv2" "$home/.vst3" "$home/.local/bin" "$home/.local/share"
cp -a "$root/usr/lib/lv2/Lumasil.lv2" "$home/.lv2/"
cp -a "$root/usr/lib/vst3/Lumasil.vst3" "$home/.vst3/"
cp -a "$root/usr/bin/lumasil" "$root/usr/bin/lumasil-render" "$home/.local/bin/"
cp -a "$root/usr/share/applications" "$root/usr/share/icons" "$root/usr/share/man" "$home/.local/share/"
sed "s/@NAME@/$name/g" packaging/INSTALL >"$home/INSTALL"
cp README.md "$home/"
cp "$doc/copyright" "$home/COPYRIGHT"
chmod 0644 "$home/INSTALL" "$home/README.md" "$home/COPYRIGHT"
archive="$dist/$name.tar.gz"
tar -C "$work" --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$SOURCE_DATE_EPOCH" \
    -cf - "$name" | gzip -9n >"$archive"

echo "Package: $deb ($(du -k "$deb" | cut -f1) KiB)"
echo "Archive: $archive ($(du -k "$archive" | cut -f1) KiB)"
if [ "$check" = 1 ]; then
    scripts/check-package.sh "$deb" "$archive"
fi
