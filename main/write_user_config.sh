#!/usr/bin/env bash
# Writes the default configuration of Orbisk for this user: the program's atlas folder (atlas
# description, circuit document, default settings, style, help and pictures) below
# $XDG_DATA_HOME/orbisk/atlas, and the configuration set "Orbisk 8" naming it in the registry
# file. The shipped files are refreshed on every call; an atlas description already there (one
# that names map sheets) and a set already in the registry file are kept.
#
#   main/write_user_config.sh     prints the atlas folder
set -euo pipefail

source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/data"
data_home="${XDG_DATA_HOME:-$HOME/.local/share}"
atlas_dir="$data_home/orbisk/atlas"
registry="${ORBISK_REGISTRY:-${XDG_CONFIG_HOME:-$HOME/.config}/velmora/registry.ini}"
set_section='[SOFTWARE\Velmora\Set\Orbisk 8]'

mkdir -p "$atlas_dir" "$(dirname "$registry")"
for entry in "$source_dir"/*; do
    name="$(basename "$entry")"
    if [ "$name" = atlas.xml ] && [ -f "$atlas_dir/atlas.xml" ]; then
        continue
    fi
    cp -r "$entry" "$atlas_dir/"
done

if ! { [ -f "$registry" ] && grep -qF "$set_section" "$registry"; }; then
    {
        [ -s "$registry" ] && echo
        echo "$set_section"
        echo "Atlas=$atlas_dir/atlas.xml"
        echo "major_ver=8"
        echo "minor_ver=0"
        echo "patch_ver=0"
    } >> "$registry"
fi
echo "$atlas_dir"
