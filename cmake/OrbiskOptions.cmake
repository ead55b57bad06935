# Build options shared by every tree: the test tree (clang with the sanitizers, which also builds
# the fuzz targets), the run tree (Release) and the benchmark tree (Release).

option(ORBISK_TESTS "Build the GoogleTest programs" ON)
option(ORBISK_BENCH "Build the Google Benchmark programs" OFF)
option(ORBISK_FUZZ "Build the libFuzzer targets too (clang only; implies the sanitizers)" OFF)
option(ORBISK_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(ORBISK_PCH "Use precompiled headers" ON)
option(ORBISK_UNITY "Compile the test programs' sources in batches (unity builds)" ON)
set(ORBISK_UNITY_BATCH 16 CACHE STRING "Sources per batch of a unity build")

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
    set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "Build type" FORCE)
endif()

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
    # Worktrees side by side share one cache (docs/development.md): ccache makes the paths below
    # its base folder relative, by default below the folder that holds this tree, so that sibling
    # worktrees compile the same lines; the launcher keeps the precompiled headers' own files in
    # one place for all of them; the debug information names the source tree ".". Precompiled
    # headers and ccache agree only when ccache ignores the headers' timestamps and the compiler
    # writes none.
    if(DEFINED ENV{CCACHE_BASEDIR})
        set(_orbisk_ccache_base "$ENV{CCACHE_BASEDIR}")
    else()
        get_filename_component(_orbisk_ccache_base "${CMAKE_SOURCE_DIR}" DIRECTORY)
    endif()
    execute_process(COMMAND ${CCACHE_PROGRAM} --get-config cache_dir
        OUTPUT_VARIABLE _orbisk_ccache_dir OUTPUT_STRIP_TRAILING_WHITESPACE)
    set(_orbisk_launcher ${CMAKE_COMMAND} -E env
        "CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime"
        "CCACHE_BASEDIR=${_orbisk_ccache_base}"
        ${CMAKE_CURRENT_LIST_DIR}/ccache_launch.sh ${CMAKE_BINARY_DIR} ${_orbisk_ccache_dir}/orbisk-pch)
    set(CMAKE_C_COMPILER_LAUNCHER ${_orbisk_launcher})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${_orbisk_launcher})
    add_compile_options(-fdebug-prefix-map=${CMAKE_SOURCE_DIR}=.)
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        add_compile_options("SHELL:-Xclang -fno-pch-timestamp")
    endif()
endif()

# Public sample data written by others; tests read it in place and skip when it is absent. The
# folder is taken from the environment at every configure, never from the cache: a user who sets
# ORBISK_SHARED_DATA after a first build must not keep the folder that build found. The tests read
# the environment again when they run; this is only their default.
if(DEFINED ENV{ORBISK_SHARED_DATA} AND NOT "$ENV{ORBISK_SHARED_DATA}" STREQUAL "")
    set(ORBISK_SHARED_DATA "$ENV{ORBISK_SHARED_DATA}")
else()
    set(ORBISK_SHARED_DATA "${CMAKE_SOURCE_DIR}/../shared/data")
endif()

# Everything is hidden unless a library exports it on purpose.
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_C_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)

add_compile_options(-Wall -Wextra -Wno-unused-parameter)
# Source paths in log lines are relative to the source tree, as the messages expect.
add_compile_options(-fmacro-prefix-map=${CMAKE_SOURCE_DIR}/=)
# ccache with a base folder hands the compiler relative source paths: strip that form too.
file(RELATIVE_PATH _orbisk_source_from_build "${CMAKE_BINARY_DIR}" "${CMAKE_SOURCE_DIR}")
string(REGEX REPLACE "/$" "" _orbisk_source_from_build "${_orbisk_source_from_build}")
if(_orbisk_source_from_build)
    add_compile_options(-fmacro-prefix-map=${_orbisk_source_from_build}/=)
endif()

if(ORBISK_SANITIZE OR ORBISK_FUZZ)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()

# Every library and program is instrumented for the fuzzer, and only the fuzz targets are linked
# with its runtime (fuzz/): one build then serves the tests and the fuzz targets.
if(ORBISK_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "ORBISK_FUZZ needs clang: configure with CC=clang CXX=clang++")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()
