#!/usr/bin/env bash
# Times velmora-db find beside the tools a user could reach for to list the titles that contain a word, each
# as a whole process, with hyperfine: mdbtools' mdb-sql (a LIKE query) and mdb-export (the table through grep),
# and npm's mdb-reader under node.
#
#   bench/store/compare-peers.sh [BUILD_DIR] [WORD]      (defaults: build, 蛇)
#
# Uses the databases of the target velmora_store_bench_data (BUILD_DIR/bench/store/data/synth-*.mdb) and
# writes a Markdown table per size into BUILD_DIR/bench/store/. mdb-reader is the version pinned in
# tests/crosscheck/package-lock.json, installed into BUILD_DIR/tests/crosscheck as the crosscheck test does.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$(cd "${1:-build}" && pwd)
word=${2:-蛇}
data=$build/bench/store/data
tool=$build/bin/velmora-db
cache=$build/tests/crosscheck

for need in hyperfine mdb-sql mdb-export node npm; do
    command -v "$need" >/dev/null || { echo "compare-peers: $need is needed" >&2; exit 2; }
done
[ -x "$tool" ] || { echo "compare-peers: build velmora-db first ($tool)" >&2; exit 2; }
"$here/../../tests/crosscheck/install-readers.sh" "$cache"
# ES modules resolve packages beside the script, so the script runs from beside node_modules.
cp "$here/mdb-reader-find.mjs" "$cache/mdb-reader-find.mjs"

query=$(mktemp)
trap 'rm -f "$query"' EXIT
printf "select [编号],[标题] from Article where [标题] like '%%%s%%'\ngo\n" "$word" > "$query"

for rows in 2514 25000 250000; do
    file=$data/synth-$rows.mdb
    if [ ! -f "$file" ]; then
        echo "compare-peers: no $file (build the target velmora_store_bench_data)" >&2
        continue
    fi
    # The same matches from every tool, or the comparison means nothing.
    ours=$("$tool" find "$word" "$file" | wc -l)
    theirs=$(node "$cache/mdb-reader-find.mjs" "$file" "$word" | wc -l)
    [ "$ours" = "$theirs" ] || echo "compare-peers: velmora-db finds $ours titles, mdb-reader $theirs" >&2
    runs=${RUNS:-30}
    [ "$rows" -gt 100000 ] && runs=5
    hyperfine --warmup 2 --runs "$runs" -N \
        --export-markdown "$build/bench/store/peers-$rows.md" \
        -n "velmora-db find" "$tool find $word $file" \
        -n "mdb-sql" "mdb-sql -P -H -F -i $query $file" \
        -n "mdb-reader (node)" "node $cache/mdb-reader-find.mjs $file $word"
    hyperfine --warmup 2 --runs "$runs" \
        --export-markdown "$build/bench/store/peers-export-$rows.md" \
        -n "velmora-db find (via sh)" "$tool find $word $file" \
        -n "mdb-export | grep" "mdb-export $file Article | grep -F $word"
done
