#!/usr/bin/env bash
# "./setup.sh run" with another extract while Orbisk runs would build the atlas again under the
# open program, and the new start would only find it running. A process holds the program's
# single-instance lock (a flock'd "Orbisk.lock", as common/platform/instance_lock.cpp makes it) in
# each place the program keeps it; setup.sh must refuse, name the reason, and leave the user's
# atlas folder and configuration unmade.
#
#   setup_refuses_while_running.sh <source folder>
set -uo pipefail

source_dir="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

# Should setup.sh go past its check, it must neither install nor build: the package tools and CMake
# it would call are stand-ins that end at once.
stubs="$work/stubs"
mkdir -p "$stubs"
printf '#!/bin/sh\nprintf "install ok installed"\n' > "$stubs/dpkg-query"
for tool in apt-get sudo cmake ninja; do printf '#!/bin/sh\nexit 1\n' > "$stubs/$tool"; done
chmod +x "$stubs"/*

# Runs setup.sh run with the lock held in <lock folder>; the environment names the folders.
refused() {  # refused <what> <lock folder> <env assignments...>
    local what="$1" folder="$2"
    shift 2
    local home="$work/$what/home"
    mkdir -p "$home" "$folder"
    chmod 700 "$folder"
    printf 'not an extract\n' > "$work/other.osm.pbf"
    exec 9> "$folder/Orbisk.lock"
    flock -n 9 || { echo "FAIL $what: the lock could not be taken"; failures=$((failures + 1)); return; }
    local output status
    output="$(cd "$work" && env -u XDG_RUNTIME_DIR -u TMPDIR HOME="$home" XDG_DATA_HOME="$home/data" \
        XDG_CONFIG_HOME="$home/config" ORBISK_EXTRACT=other.osm.pbf PATH="$stubs:$PATH" "$@" \
        timeout 60 bash "$source_dir/setup.sh" run 9>&- 2>&1)"
    status=$?
    exec 9>&-
    if [ "$status" -ne 1 ]; then
        echo "FAIL $what: setup.sh run ended with $status, not 1: $output"
        failures=$((failures + 1))
    elif ! grep -q "Orbisk is running" <<< "$output" || ! grep -q "close it first" <<< "$output"; then
        echo "FAIL $what: setup.sh does not say that Orbisk runs and must be closed: $output"
        failures=$((failures + 1))
    elif [ -e "$home/data/orbisk" ] || [ -e "$home/config/velmora" ]; then
        echo "FAIL $what: setup.sh wrote the atlas folder or the configuration before refusing"
        failures=$((failures + 1))
    else
        echo "ok   $what: $(head -n 1 <<< "$output")"
    fi
}

refused runtime_folder "$work/runtime" XDG_RUNTIME_DIR="$work/runtime"
refused temporary_folder "$work/tmp/orbisk-$(id -u)" TMPDIR="$work/tmp"
refused home "$work/home/home"

# A lock file left by a program that ended is no running program: the check lets the command on.
# (Only the check is run: setup.sh's own functions, without its commands.)
mkdir -p "$work/stale" && chmod 700 "$work/stale" && : > "$work/stale/Orbisk.lock"
if ! output="$(XDG_RUNTIME_DIR="$work/stale" bash -c "
        source <(sed -n '/^instance_locks() {/,/^}/p;/^refuse_while_running() {/,/^}/p' '$source_dir/setup.sh')
        set -euo pipefail
        refuse_while_running" 2>&1)"; then
    echo "FAIL stale lock: the check refused a lock file that no process holds: $output"
    failures=$((failures + 1))
else
    echo "ok   stale lock: passed"
fi

[ "$failures" -eq 0 ] && echo "4 passed, 0 failed" || echo "$((4 - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
