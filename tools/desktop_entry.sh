#!/bin/sh
# Writes the per-user desktop entry that GNOME matches a window toy from the
# build tree with, so that GNOME keeps its answer to the toy's request to
# hold the shortcuts (its dialog "Allow inhibiting shortcuts") as it does
# for the package's. Without a desktop entry GNOME asks at every start,
# stores nothing, and a child can press Escape (Deny) at every start.
#
# The entry is the package's own (data/glyphpad.desktop: the same file name,
# glyphpad.desktop, the key of GNOME's stored answer, and the same
# StartupWMClass) with Exec set to the given program and hidden from the
# menus. Where a glyphpad.desktop is installed for the system (the package)
# that entry already matches the toy: then nothing is written, and an entry
# this script wrote before is removed, so that it never shadows the
# package's.
# Usage: tools/desktop_entry.sh PATH_OF_GLYPHPAD_WINDOW
set -eu
[ $# -eq 1 ] || { echo "usage: tools/desktop_entry.sh PATH_OF_GLYPHPAD_WINDOW" >&2; exit 2; }
[ -x "$1" ] || { echo "tools/desktop_entry.sh: no program at $1" >&2; exit 2; }
toy=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
source=$(cd "$(dirname "$0")/.." && pwd)/data/glyphpad.desktop
applications=${XDG_DATA_HOME:-$HOME/.local/share}/applications
entry=$applications/glyphpad.desktop
marker="X-GlyphPad-Build-Tree=true"

ours() { [ -f "$entry" ] && grep -qx "$marker" "$entry"; }

old_ifs=$IFS
IFS=:
for directory in ${XDG_DATA_DIRS:-/usr/local/share:/usr/share}; do
    if [ -f "$directory/applications/glyphpad.desktop" ]; then
        IFS=$old_ifs
        if ours; then rm -f "$entry"; fi
        exit 0
    fi
done
IFS=$old_ifs

# Another glyphpad.desktop of the user's own is left alone.
if [ -f "$entry" ] && ! ours; then exit 0; fi
mkdir -p "$applications"
sed -e "s|^Exec=.*|Exec=\"$toy\"|" "$source" > "$entry.new"
printf '%s\n%s\n' "NoDisplay=true" "$marker" >> "$entry.new"
mv "$entry.new" "$entry"
