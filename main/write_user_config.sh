#!/usr/bin/env bash
# Writes the default configuration of Orbisk for this user: the program's atlas folder (atlas
# description, circuit document, default settings, style, help and pictures) below
# $XDG_DATA_HOME/orbisk/atlas, and the configuration set "Orbisk 8" naming it in the registry
# file. The program's own files are refreshed on every call. The atlas description and the
# database configuration belong to the atlas once one is built into the folder: they are kept,
# the description gets the program's items that it lacks, and the default settings name the
# atlas's map sheets as the ones to open. A set already in the registry file is kept.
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
    case "$name" in
        atlas.xml | dbs_config.xml) [ -e "$atlas_dir/$name" ] && continue ;;
    esac
    cp -r "$entry" "$atlas_dir/"
done

# The program's items (one per line in the shipped description) that the description lacks.
description="$atlas_dir/atlas.xml"
sed -n '/<app>/,/<\/app>/p' "$source_dir/atlas.xml" | grep -E '^ *<[a-z_]+>' | while IFS= read -r item; do
    key="$(printf '%s\n' "$item" | sed -E 's/^ *<([a-z_]+)>.*/\1/')"
    if ! grep -q "<$key>" "$description"; then
        item="$(printf '%s\n' "$item" | sed -E 's/^ +//')"
        sed -i "s|</app>|$item</app>|" "$description"
    fi
done

# The default settings that come with an atlas open its map sheets at the first start.
sheets="$(tr -d '\n' < "$description" | sed -e 's/>[[:space:]]*</></g' -e 's/<sheet>/\n/g' |
    sed -e 's|</sheet>.*||' | { grep '<data_path>' || true; } | sed -E 's|^<id>([^<]*)</id>.*|\1|' | paste -sd, -)"
if [ -n "$sheets" ]; then
    sed -i "s|<opened_sheets></opened_sheets>|<opened_sheets>$sheets</opened_sheets>|" \
        "$atlas_dir/settings/default_sfs_settings.xml"
fi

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
