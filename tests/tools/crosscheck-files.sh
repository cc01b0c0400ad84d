#!/bin/sh
# Runs mdb-crosscheck and velmora-db check on every *.mdb in a folder. mdbtools reports an empty text as
# NULL, so in the file "empty-text.mdb" exactly that difference is expected; anything else fails.
# Usage: crosscheck-files.sh MDB_CROSSCHECK VELMORA_DB FOLDER
crosscheck=$1 velmora_db=$2 folder=$3
status=0
for f in "$folder"/*.mdb; do
    out=$("$crosscheck" "$f" 2>/dev/null)
    if [ $? -ne 0 ]; then
        other=$(printf '%s\n' "$out" | sed -n '/"problems"/,/]/p' | grep '^  "' |
                grep -v 'mdb-reader \\"\\" vs mdbtools null"')
        if [ "$(basename "$f")" != empty-text.mdb ] || [ -n "$other" ]; then
            echo "mdb-crosscheck fails on $f:"
            printf '%s\n' "$out" | sed -n '/"problems"/,/]/p'
            status=1
        fi
    fi
    "$velmora_db" check "$f" || status=1
done
exit $status
