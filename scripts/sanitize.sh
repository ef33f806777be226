#!/usr/bin/env bash
# Builds under a sanitizer and runs the tests that matter for it.
#   scripts/sanitize.sh address,undefined          the engine and the patch with all their tests,
#                                                   assertions on
#   scripts/sanitize.sh thread [ctest args]         the same under TSan, e.g. -R Concurrency
#   scripts/sanitize.sh --plugin address            the VST3 and LV2 builds loaded, used, saved,
#                                                   restored and unloaded many times by the host
#                                                   test, editor included, and the LV2 build
#                                                   driven as Ardour drives it
#   scripts/sanitize.sh --plugin thread             the processor rendering, automated, saved and
#                                                   polled from three threads
# Each sanitizer builds in a folder of its own, and the plug-in runs build only the targets they
# run: JUCE compiled under a sanitizer is the slow part.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

plugin=0
if [ "${1:-}" = "--plugin" ]; then
    plugin=1
    shift
fi
san=${1:-address,undefined}
shift || true

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}

if [ "$plugin" = 0 ]; then
    build="build-san-${san//,/-}"
    # The AddressSanitizer build runs with assertions: no NDEBUG, so the queues' and the tests'
    # own asserts run, and the standard library's checked mode, which stops on an index past a
    # container's end.
    flags=()
    if [[ "$san" == *address* ]]; then
        flags=(-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g -D_GLIBCXX_ASSERTIONS")
    fi
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${flags[@]}" \
        -DLUMASIL_JUCE=OFF -DLUMASIL_SANITIZE="$san" >/dev/null
    cmake --build "$build" -j"$(nproc)"
    ctest --test-dir "$build" --output-on-failure --timeout 900 -j"$(nproc)" "$@"
    exit 0
fi

build="build-san-plugin-${san//,/-}"
case "$san" in
    *thread*)
        targets=(processor_concurrency_tests)
        tests=(-R ProcessorConcurrency)
        ;;
    *)
        targets=(processor_host_test processor_lv2_host_test)
        tests=(-R "HostedPlugin|Lv2Host")
        # The system's X and font libraries keep their caches until exit.
        export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan.supp:print_suppressions=0}
        # This compiler's AddressSanitizer runtime misreads, now and then, the bounds of the
        # thread-local storage a dlopen'ed module gets through __tls_get_addr on this C library
        # ("DTLS 6 at 0x6dd-0x8000017df" with log_threads=1): the leak check at exit then reads
        # that range and its tracer dies of a segmentation fault after every test has passed,
        # depending only on the memory layout of the build. Without following __tls_get_addr the
        # leak check scans the threads' stacks, static TLS and the heap as before.
        export ASAN_OPTIONS=$ASAN_OPTIONS:intercept_tls_get_addr=0
        ;;
esac
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DLUMASIL_SANITIZE="$san" >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"
run=(ctest --test-dir "$build" --output-on-failure --timeout 1800 "${tests[@]}" "$@")
# The host test opens the editor: it needs a display.
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
    xvfb-run -a -s "-screen 0 1600x1200x24" "${run[@]}"
else
    "${run[@]}"
fi
