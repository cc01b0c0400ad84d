#!/bin/sh
# Runs the crosscheck and velmora-db check on every *.mdb in a folder; fails when either fails on any file.
# mdbtools reports an empty text as NULL, so the file "empty-text.mdb" is crosschecked with that allowed.
# Usage: crosscheck-files.sh VELMORA_DB FOLDER CROSSCHECK-COMMAND...
velmora_db=$1 folder=$2
shift 2
status=0
found=0
for f in "$folder"/*.mdb; do
    [ -f "$f" ] || continue
    found=1
    allow=
    [ "$(basename "$f")" = empty-text.mdb ] && allow=--empty-text-is-null
    "$@" $allow "$f" || status=1
    "$velmora_db" check "$f" || status=1
done
[ $found = 1 ] || { echo "crosscheck-files: no .mdb file in $folder" >&2; exit 1; }
exit $status
