#!/usr/bin/env bash
# Makes the Windows release in build-win/dist/ (scripts/build-windows.sh first): the installer,
# lumasil-<version>-windows-x64-setup.exe (NSIS), and the zip, lumasil-<version>-windows-x64.zip.
# With --check it then installs the installer silently under Wine, checks that every file is where
# Windows hosts and users look and that a host finds the VST3 in the standard folder and plays it,
# uninstalls silently and checks that nothing is left behind.
set -euo pipefail
cd "$(dirname "$0")/.."
win=${LUMASIL_WINDOWS_BUILD_DIR:-build-win}
scripts/build-windows.sh windows-package lumasil-host-job
dist="$win/dist"
setup=$(ls "$dist"/lumasil-*-windows-x64-setup.exe)
zip=$(ls "$dist"/lumasil-*-windows-x64.zip)
echo "Installer: $setup ($(du -k "$setup" | cut -f1) KiB)"
echo "Zip:       $zip ($(du -k "$zip" | cut -f1) KiB)"
[ "${1:-}" = "--check" ] || exit 0

# A prefix of its own, so that what the install leaves is all that changes in it.
export WINEPREFIX="$PWD/$win/wineprefix-install"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
rm -rf "$WINEPREFIX"
wineboot -i >/dev/null 2>&1
wineserver -w
drive="$WINEPREFIX/drive_c"
listing() { # every file and folder a program could leave, and the uninstall key
  (cd "$drive" && find . -path ./windows -prune -o -path './users/*/AppData/Local/Temp' -prune -o \
    -path './users/*/Temp' -prune -o -print | sort)
  wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Lumasil' 2>/dev/null |
    tr -d '\r' || true
}
listing >"$dist/before.txt"

failed=0
expect() { # what, test...
  local what=$1
  shift
  if "$@"; then echo "  ok: $what"; else echo "  FAILED: $what"; failed=1; fi
}
echo "Installing silently under Wine"
wine "$setup" /S
wineserver -w
vst3="$drive/Program Files/Common Files/VST3/Lumasil.vst3/Contents/x86_64-win/Lumasil.vst3"
expect "the VST3 in C:\\Program Files\\Common Files\\VST3" test -s "$vst3"
stage="${zip%.zip}"
expect "the same VST3 as in the zip" cmp -s "$vst3" \
  "$stage/Lumasil.vst3/Contents/x86_64-win/Lumasil.vst3"
expect "the Standalone in C:\\Program Files\\Lumasil" test -s "$drive/Program Files/Lumasil/Lumasil.exe"
expect "the renderer in C:\\Program Files\\Lumasil" \
  test -s "$drive/Program Files/Lumasil/lumasil-render.exe"
expect "the Start menu's entry" \
  test -s "$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/Lumasil/Lumasil.lnk"
expect "the uninstaller registered with Windows" \
  bash -c "wine reg query 'HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Lumasil' /v UninstallString >/dev/null 2>&1"
expect "the installed renderer runs" bash -c "wine '$drive/Program Files/Lumasil/lumasil-render.exe' --list-params >/dev/null"
expect "a host finds the VST3 in the standard folder and plays it" \
  xvfb-run -a wine "$win/tests/processor/lumasil-host-job.exe" --installed \
  "$(winepath -w "$dist/installed-job.bin" 2>/dev/null)"

# The job scripts/test-windows.sh ran on the built VST3, when it has: the same bytes.
if [ -f "$win/compare/windows/host-job.bin" ]; then
  expect "the installed VST3 plays the job as the built one did" \
    cmp -s "$dist/installed-job.bin" "$win/compare/windows/host-job.bin"
fi

echo "Uninstalling silently under Wine"
wine "$drive/Program Files/Lumasil/Uninstall.exe" /S
# The uninstaller runs on from a copy of itself in the temporary folder.
sleep 2
wineserver -w
listing >"$dist/after.txt"
expect "nothing left behind" diff -u "$dist/before.txt" "$dist/after.txt"
wineserver -k 2>/dev/null || true
[ "$failed" -eq 0 ] && echo "Installer checked under Wine: installed, found, played, removed."
exit "$failed"
