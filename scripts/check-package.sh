#!/usr/bin/env bash
# Checks the release as a user gets it: unpacks the .deb into a scratch root and uses what it
# installed there, nothing from the build tree but the host test program.
#   scripts/check-package.sh build-package/dist/lumasil_<v>_<arch>.deb [the .tar.gz]
# Checks: every file the package must hold; version and computed dependencies; lintian without
# errors; the LV2 plug-in found by lv2ls/lv2info through LV2_PATH with its reverb class and
# presets; the host test on the installed VST3 and LV2; the installed renderer's help and a
# short render; the desktop entry; the archive's layout. Ends with "N passed, N failed".
set -uo pipefail
cd "$(dirname "$0")/.."

deb=${1:?"usage: scripts/check-package.sh PACKAGE.deb [ARCHIVE.tar.gz]"}
archive=${2:-}
build=${LUMASIL_BUILD_DIR:-build}
version=$(sed -n 's/^project(Lumasil VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
uri="https://lumasil.audio/plugins/lumasil"

passed=0
failed=0
pass() {
    echo "ok     $1"
    passed=$((passed + 1))
}
fail() {
    echo "FAILED $1"
    failed=$((failed + 1))
}
# check "what" command...: passes when the command succeeds, else shows its output.
check() {
    local what=$1 out
    shift
    if out=$("$@" 2>&1); then
        pass "$what"
    else
        fail "$what"
        printf '%s\n' "$out" | tail -n 40 | sed 's/^/       /'
    fi
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root="$work/root"
dpkg -x "$deb" "$root" || {
    echo "check-package: cannot unpack $deb" >&2
    exit 1
}

# What the package must hold: the bundles' binaries and descriptions, both programs, the
# desktop entry, icon, manual pages and documents.
required=(
    usr/lib/lv2/Lumasil.lv2/manifest.ttl
    usr/lib/lv2/Lumasil.lv2/dsp.ttl
    usr/lib/vst3/Lumasil.vst3/Contents/$(uname -m)-linux/Lumasil.so
    usr/bin/lumasil
    usr/bin/lumasil-render
    usr/share/applications/lumasil.desktop
    usr/share/icons/hicolor/scalable/apps/lumasil.svg
    usr/share/man/man1/lumasil.1.gz
    usr/share/man/man1/lumasil-render.1.gz
    usr/share/doc/lumasil/README.md
    usr/share/doc/lumasil/copyright
    usr/share/doc/lumasil/changelog.gz
)
# The LV2 binary is the one the bundle's manifest names.
lv2Binary=$(sed -n 's/.*lv2:binary <\([^>]*\)>.*/\1/p' "$root/usr/lib/lv2/Lumasil.lv2/manifest.ttl" 2>/dev/null | head -n 1)
required+=("usr/lib/lv2/Lumasil.lv2/${lv2Binary:-(no lv2:binary in manifest.ttl)}")
for f in "${required[@]}"; do
    check "package holds /$f" test -s "$root/$f"
done
for f in usr/bin/lumasil usr/bin/lumasil-render; do
    check "/$f is executable" test -x "$root/$f"
done

field() { dpkg-deb -f "$deb" "$1"; }
check "file name is lumasil_${version}_$(dpkg --print-architecture).deb" \
    test "$(basename "$deb")" = "lumasil_${version}_$(dpkg --print-architecture).deb"
check "version is the project's ($version)" test "$(field Version)" = "$version"
# Computed, so it names the C library, the audio and font libraries and the X11 libraries that
# JUCE opens by name.
for lib in libc6 libasound2 libfreetype6 libx11-6 libxrandr2; do
    check "depends on $lib" grep -qw "$lib" <<<"$(field Depends)"
done
check "recommends libjack" grep -q 'libjack' <<<"$(field Recommends)"

lintianOut="$work/lintian.txt"
lintian --display-info --tag-display-limit 0 "$deb" >"$lintianOut" 2>&1
echo "       lintian:"
sed 's/^/         /' "$lintianOut"
check "lintian reports no errors" bash -c "! grep -q '^E:' '$lintianOut'"

# LV2: found through LV2_PATH, with its class and presets. The names of the LV2 classes come
# from the LV2 core's own bundle, which the system has (lv2-dev) and a host loads too.
export LV2_PATH="$root/usr/lib/lv2:/usr/lib/lv2"
check "lv2ls finds $uri in the package" bash -c "lv2ls | grep -qx '$uri'"
info="$work/lv2info.txt"
lv2info "$uri" >"$info" 2>&1
check "lv2info: the plug-in's bundle is the package's" grep -q "$root/usr/lib/lv2/Lumasil.lv2" "$info"
check "lv2info: class Reverb Plugin" grep -Eq '^[[:space:]]*Class:[[:space:]]*Reverb Plugin' "$info"
# Each preset the bundle declares, by name, and at least one.
mapfile -t declared < <(cat "$root"/usr/lib/lv2/Lumasil.lv2/*.ttl |
    awk '/a[[:space:]]+pset:Preset/ { inPreset = 1 }
         inPreset && match($0, /rdfs:label[[:space:]]+"[^"]*"/) {
             s = substr($0, RSTART, RLENGTH); sub(/^rdfs:label[[:space:]]+"/, "", s); sub(/"$/, "", s)
             print s; inPreset = 0 }')
check "the bundle declares at least one preset" test "${#declared[@]}" -ge 1
presets=$(awk '/^[[:space:]]*Presets:/ { on = 1; next } on && /^[[:space:]]*[A-Z][A-Za-z ]*:/ { on = 0 } on' "$info")
for name in "${declared[@]}"; do
    check "lv2info lists the preset \"$name\"" grep -Fq "$name" <<<"$presets"
done

# The host test, on the installed bundles.
hostTest="$build/tests/processor/processor_host_test"
if [ ! -x "$hostTest" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$build" -j"$(nproc)" --target processor_host_test >/dev/null
fi
check "the host test loads and renders the installed VST3 and LV2" \
    env LUMASIL_VST3_BUNDLE="$root/usr/lib/vst3/Lumasil.vst3" \
    LUMASIL_LV2_BUNDLE="$root/usr/lib/lv2/Lumasil.lv2" \
    xvfb-run -a -s "-screen 0 1600x1200x24" "$hostTest"

# The installed renderer.
render="$root/usr/bin/lumasil-render"
check "lumasil-render --help" bash -c "'$render' --help | grep -q '^Usage: lumasil-render'"
check "lumasil-render renders an impulse response" \
    "$render" --impulse "$work/ir.wav" --seconds 0.5 --set mix=100
check "lumasil-render renders a file through the reverb" \
    "$render" "$work/ir.wav" "$work/wet.wav" --tail 0.5
check "the render is a WAV file" bash -c "head -c 4 '$work/wet.wav' | grep -q RIFF"

check "desktop-file-validate accepts the desktop entry" \
    desktop-file-validate "$root/usr/share/applications/lumasil.desktop"

if [ -n "$archive" ]; then
    listing=$(tar -tzf "$archive")
    top="lumasil-$version-linux-$(dpkg --print-architecture)"
    for f in INSTALL COPYRIGHT .lv2/Lumasil.lv2/manifest.ttl ".lv2/Lumasil.lv2/$lv2Binary" \
        ".vst3/Lumasil.vst3/Contents/$(uname -m)-linux/Lumasil.so" .local/bin/lumasil \
        .local/bin/lumasil-render .local/share/applications/lumasil.desktop; do
        check "archive holds $top/$f" grep -qx "$top/$f" <<<"$listing"
    done
fi

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
