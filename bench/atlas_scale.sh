#!/usr/bin/env bash
# The atlas builder at scale: tiles the shared extracts (shifted ids and coordinates) into PBF
# files of a quarter, a half and all of about a million ways, builds an atlas of each and, in the
# same run, lets osmium cat (osmium-tool) read and write each file as PBF, its strongest setup for
# plain copying. Prints CPU time (user + system, from the kernel's accounting of the child) and
# peak memory of both, and the ratio of the CPU times.
#   bench/atlas_scale.sh [build folder, default build-bench] [ways, default 1000000]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-build-bench}"
ways="${2:-1000000}"
data="${ORBISK_SHARED_DATA:-$here/../shared/data}/osm"
command -v osmium >/dev/null || { echo "osmium-tool is not installed (apt-get install osmium-tool)" >&2; exit 1; }
for tool in make_large_extract atlas_builder; do
    [ -x "$build/bin/$tool" ] || { echo "no $build/bin/$tool: build the tools first" >&2; exit 1; }
done
work="$build/atlas-scale"
mkdir -p "$work"
inputs=("$data/andorra.osm.pbf" "$data/monaco.osm.pbf" "$data/bautzen.osm" "$data/berlin-siegessaeule.osm.gz"
        "$data/krems.osm.gz")

measure() { # label, command...: "<label> <cpu seconds> <peak KB>"
    /usr/bin/time -o "$work/time.txt" -f '%U %S %M' "${@:2}" >/dev/null 2>&1
    awk -v l="$1" '{ printf "%s %.2f %d\n", l, $1 + $2, $3 }' "$work/time.txt"
}

printf "%-10s %12s %14s %12s %14s %8s\n" ways "ours CPU s" "ours peak MB" "osmium CPU s" "osmium peak MB" "ratio"
for share in 4 2 1; do
    n=$((ways / share))
    file="$work/tiles-$n.osm.pbf"
    [ -f "$file" ] || "$build/bin/make_large_extract" "$file" "$n" "${inputs[@]}" >/dev/null
    rm -rf "$work/atlas" "$work/copy.osm.pbf"
    read -r _ ours oursKb < <(measure ours "$build/bin/atlas_builder" "$file" "$work/atlas" monaco_vel)
    read -r _ peer peerKb < <(measure osmium osmium cat "$file" -o "$work/copy.osm.pbf" -O)
    printf "%-10s %12.2f %14d %12.2f %14d %8.2f\n" "$n" "$ours" $((oursKb / 1024)) "$peer" $((peerKb / 1024)) \
        "$(awk -v a="$ours" -v b="$peer" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')"
done
