# Sourced by the scripts that work on the Release build, from the project's folder. Installs what
# is missing; $build is the build folder (LUMASIL_BUILD_DIR, default build).
#   releaseBuild [TARGET...]                builds those targets, or everything
#   earlierRevisionBuild REV FOLDER TARGET... builds an earlier revision's targets in a work tree
#                                           $build/FOLDER (inside the build folder, so that a
#                                           compiler cache keyed on paths below the project finds
#                                           its earlier work); sets $then to that folder, which
#                                           goes when the script exits
scripts/setup.sh
build=${LUMASIL_BUILD_DIR:-build}

releaseBuild() {
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    if [ $# -gt 0 ]; then
        cmake --build "$build" -j"$(nproc)" --target "$@"
    else
        cmake --build "$build" -j"$(nproc)"
    fi
}

earlierRevisionBuild() {
    local rev=$1 folder=$2
    shift 2
    then="$PWD/$build/$folder"
    trap 'git worktree remove --force "$then/src" >/dev/null 2>&1 || true; rm -rf "$then"' EXIT
    rm -rf "$then"
    git worktree prune
    git worktree add --detach "$then/src" "$rev" >/dev/null
    cmake -S "$then/src" -B "$then/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$then/build" -j"$(nproc)" --target "$@"
}
