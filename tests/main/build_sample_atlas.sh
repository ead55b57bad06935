#!/usr/bin/env bash
# Builds the sample atlas and its routing graph, once per test run, as
# "./setup.sh run" does on a fresh clone.
#   build_sample_atlas.sh <atlas_builder> <graph_builder> <extract> <atlas folder>
set -euo pipefail
builder="$1" graph="$2" extract="$3" atlas="$4"
rm -rf "$atlas"
mkdir -p "$atlas"
"$builder" "$extract" "$atlas" > "$atlas.log"
"$graph" "$extract" "$atlas/monaco_vel" >> "$atlas.log"
