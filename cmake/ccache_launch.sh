#!/bin/sh
# Compiles through ccache so that worktrees side by side share one cache.
#
#   ccache_launch.sh <build folder> <shared folder> <compiler> <arguments...>
#
# ccache makes the paths below CCACHE_BASEDIR relative by itself, so that two worktrees compile
# the same lines. A header that clang precompiles is the exception: clang writes the paths of the
# header and of its source into it, and needs the header at that path wherever it is used, so a
# precompiled header from the cache would name another worktree's build folder, which may be gone.
# So the header CMake generates for it, and the empty source it is compiled from, are used from a
# copy in the shared folder named by the header's content, which every worktree finds at one path.
build="$1"; shared="$2"; compiler="$3"
shift 3

share() {  # share <generated file> <name in the shared folder>: prints the copy's path
    key="$(sha1sum < "${1%.cxx}" | cut -c1-16)"
    copy="$shared/$key/$2"
    if [ ! -f "$copy" ]; then
        mkdir -p "$shared/$key" && cp "$1" "$copy.$$" && mv -f "$copy.$$" "$copy"
    fi
    printf '%s' "$copy"
}

case "$compiler" in
    *clang*)
        for arg do
            shift
            case "$arg" in
                "$build"/*/cmake_pch.hxx) arg="$(share "$arg" cmake_pch.hxx)" ;;
                "$build"/*/cmake_pch.hxx.cxx) arg="$(share "$arg" cmake_pch.hxx.cxx)" ;;
            esac
            set -- "$@" "$arg"
        done ;;
esac
exec ccache "$compiler" "$@"
