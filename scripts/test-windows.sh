#!/usr/bin/env bash
# Builds Lumasil for Windows (scripts/build-windows.sh) and tests it under Wine, headless:
#   1. the test programs that need no display: engine (with the maths library's bits), patch,
#      processor, renderer and tools;
#   2. the same sound as the Linux build, byte for byte: lumasil-render.exe against the Linux
#      renderer on the main job's example, an impulse with the low-cut switch on (seeded), a
#      factory preset and the renderer's text outputs; and the VST3 loaded by a Windows host
#      (JUCE's VST3 hosting), automated, saved and restored, against the Linux VST3 in the same
#      job;
#   3. the host test on the Windows VST3, the Standalone starting and showing its editor and
#      quitting with its settings kept (closed, Ctrl+C, its console closing), and the editor's
#      text against the Linux editor's (the same embedded font, sizes within 5 %).
# The Linux side is built in LUMASIL_BUILD_DIR (build/), the Windows side in
# LUMASIL_WINDOWS_BUILD_DIR (build-win/). Arguments: test programs to run instead of all, e.g.
# `scripts/test-windows.sh engine_tests`.
set -euo pipefail
cd "$(dirname "$0")/.."

linux=${LUMASIL_BUILD_DIR:-build}
win=${LUMASIL_WINDOWS_BUILD_DIR:-build-win}
scripts/build-windows.sh all lumasil-host-job editor-snapshot

# Wine without a desktop: a prefix of its own, made once; no offers to install Mono or Gecko.
export WINEPREFIX=${LUMASIL_WINEPREFIX:-$PWD/$win/wineprefix}
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "Making the Wine prefix $WINEPREFIX"
  wineboot -i >/dev/null 2>&1
fi
wineserver -w 2>/dev/null || true
winpath() { winepath -w "$1" 2>/dev/null; }

passed=0
failed=0
failures=()
check() { # name, command...
  local name=$1
  shift
  echo "== $name"
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    failures+=("$name")
    echo "FAILED: $name"
  fi
}

# 1. The test programs, each run once under Wine (gtest prints what fails).
programs=(engine_tests engine_concurrency_tests engine_allocation_tests maths_tests
  patch_blocks_tests patch_objects_tests patch_main_tests patch_allocation_tests
  analysis_tests parameter_docs_tests render_tools_tests render_tests render_input_tests
  processor_tests processor_concurrency_tests processor_allocation_tests)
if [ $# -gt 0 ]; then
  programs=("$@")
fi
for program in "${programs[@]}"; do
  exe=$(find "$win/tests" -name "$program.exe" -print -quit)
  if [ -z "$exe" ]; then
    check "$program (not built)" false
    continue
  fi
  # The tests look for the project's files (docs/) by their paths in the source tree.
  check "$program under Wine" xvfb-run -a wine "$exe" --gtest_brief=1
done
[ $# -gt 0 ] && { echo "$passed passed, $failed failed"; [ "$failed" -eq 0 ]; exit; }

# 2. The same bytes as the Linux build.
cmake -S . -B "$linux" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$linux" -j"$(nproc)" --target lumasil-render lumasil-make-example lumasil-host-job \
  Lumasil_VST3 editor-snapshot
out="$win/compare"
rm -rf "$out"
mkdir -p "$out/linux" "$out/windows"
"$linux/lumasil-make-example" "$out/dry.wav"
dry_w=$(winpath "$out/dry.wav")
render_jobs=(
  "example|dry.wav wet.wav --set Size=70 --set r_Feedback=60 --set mix=45 --tail auto"
  "impulse|--impulse impulse.wav --set Size=70 --set r_Feedback=60 --set mix=100 --report impulse.json"
  "lowcut|--impulse lowcut.wav --set lowcut=1 --set mix=100 --seed 7 --report lowcut.json"
  "preset|dry.wav hall.wav --preset \"Large Hall\" --set mix=30 --tail auto"
)
same_files() { # side-by-side files named in the two folders
  local ok=0
  for f in "$@"; do
    if ! cmp "$out/linux/$f" "$out/windows/$f"; then
      ok=1
    fi
  done
  return $ok
}
render_job() { # name, arguments (dry.wav stands for the example)
  local name=$1 args=$2 files=""
  eval "set -- $args"
  local linux_args=() windows_args=()
  for a in "$@"; do
    case "$a" in
      dry.wav) linux_args+=("$PWD/$out/dry.wav"); windows_args+=("$dry_w") ;;
      *.wav | *.json) linux_args+=("$PWD/$out/linux/$a"); windows_args+=("$(winpath "$out/windows/$a")")
        files+=" $a" ;;
      *) linux_args+=("$a"); windows_args+=("$a") ;;
    esac
  done
  "$linux/lumasil-render" "${linux_args[@]}" >"$out/linux/$name.txt" 2>&1 &&
    wine "$win/lumasil-render.exe" "${windows_args[@]}" >"$out/windows/$name.txt" 2>&1 &&
    same_files $files
}
for job in "${render_jobs[@]}"; do
  check "renderer, the same bytes on Windows: ${job%%|*}" render_job "${job%%|*}" "${job#*|}"
done
text_job() { # name, arguments: the standard output compared
  local name=$1
  shift
  "$linux/lumasil-render" "$@" >"$out/linux/$name.txt" &&
    wine "$win/lumasil-render.exe" "$@" >"$out/windows/$name.txt" &&
    same_files "$name.txt"
}
check "renderer, the same text on Windows: --list-params" text_job list-params --list-params
check "renderer, the same text on Windows: --help" text_job help --help
check "renderer, the same text on Windows: --list-presets" text_job list-presets --list-presets

host_job() {
  local vst3="$win/Lumasil_artefacts/Release/VST3/Lumasil.vst3/Contents/x86_64-win/Lumasil.vst3"
  "$linux/tests/processor/lumasil-host-job" "$linux/Lumasil_artefacts/Release/VST3/Lumasil.vst3" \
    "$out/linux/host-job.bin" &&
    xvfb-run -a wine "$win/tests/processor/lumasil-host-job.exe" "$(winpath "$vst3")" \
      "$(winpath "$out/windows/host-job.bin")" &&
    same_files host-job.bin
}
check "VST3 in a Windows host, the same bytes as the Linux VST3" host_job

# 3. The plug-in as Windows hosts load it, the Standalone, the editor's text.
check "host test on the Windows VST3" xvfb-run -a wine "$win/tests/processor/processor_host_test.exe" \
  --gtest_brief=1
check "Standalone shows its editor, quits keeping its settings (close, Ctrl+C, console closing)" \
  scripts/check-windows-standalone.sh "$win/Lumasil_artefacts/Release/Standalone/Lumasil.exe" \
  "$win/tests/processor/standalone/console_quit_probe.exe"
editor_text() {
  "$linux/tests/editor/editor-snapshot" "$out/linux/editor.png" >"$out/linux/editor.txt" &&
    xvfb-run -a wine "$win/tests/editor/editor-snapshot.exe" "$(winpath "$out/windows/editor.png")" \
      >"$out/windows/editor.txt" &&
    python3 scripts/compare-editor-text.py "$out/linux/editor.txt" "$out/windows/editor.txt"
}
check "editor's text on Windows: the same font, sizes within 5 %" editor_text

echo
echo "Windows: $passed passed, $failed failed"
for f in "${failures[@]}"; do
  echo "  failed: $f"
done
[ "$failed" -eq 0 ]
