#!/usr/bin/env bash
# How well the dictionary covers the dreams people ask about, searched as the window searches titles.
#
#   content/measure-coverage.sh [--misses] VELMORA_DB DATA_MDB [CONTENT_DIR]
#
# Reads CONTENT_DIR/topics/*.txt (one search keyword a line, as a user types it once the stock phrase 梦见 is
# stripped) and CONTENT_DIR/typed/*.txt (whole phrasings as users type them, one list per writer who has not
# read the titles); "#" starts a comment. Each line is looked up with "VELMORA_DB find LINE DATA_MDB", which
# strips the stock phrases as the search box does.
# Prints, per theme (the topic file's name) and for all themes: the topics whose search finds 0, 1, 2 and 3 or
# more entries; then, per typed list, how many of its phrasings find at least one entry, of how many, and the
# phrasings that find none. With --misses it also lists the topics found fewer than 3 times. CONTENT_DIR
# defaults to this script's folder.
set -euo pipefail

misses=0
if [[ ${1:-} == --misses ]]; then
    misses=1
    shift
fi
if [[ $# -lt 2 || $# -gt 3 ]]; then
    echo "usage: $0 [--misses] VELMORA_DB DATA_MDB [CONTENT_DIR]" >&2
    exit 2
fi
db=$1
mdb=$2
dir=${3:-$(dirname "$0")}
[[ -x $db ]] || { echo "$0: $db is not an executable" >&2; exit 2; }
[[ -f $mdb ]] || { echo "$0: no database at $mdb" >&2; exit 2; }

# The lines of a list: comments and surrounding blanks removed, empty lines skipped.
lines() {
    sed -e 's/#.*//' -e 's/^[[:space:]]*//' -e 's/[[:space:]]*$//' "$1" | grep -v '^$' || true
}

# The number of entries a search for $1 lists.
matches() {
    local out
    out=$("$db" find "$1" "$mdb") || { echo "$0: velmora-db find failed for \"$1\"" >&2; exit 1; }
    if [[ -z $out ]]; then echo 0; else printf '%s\n' "$out" | wc -l; fi
}

themes=$( (ls "$dir"/topics/*.txt 2>/dev/null || true) | xargs -r -n1 basename | sed 's/\.txt$//' | sort)
typed=()
for list in "$dir"/typed/*.txt; do [[ -f $list ]] && typed+=("$list"); done
[[ -n $themes || ${#typed[@]} -gt 0 ]] || { echo "$0: no lists in $dir/topics or $dir/typed" >&2; exit 2; }

printf '%-12s %7s %5s %5s %5s %5s %6s\n' theme topics 0 1 2 '>=3' '>=3%'
t_all=0 z_all=0 o_all=0 w_all=0 m_all=0
missed=""
for theme in $themes; do
    t=0 z=0 o=0 w=0 m=0
    while IFS= read -r word; do
        n=$(matches "$word")
        t=$((t + 1))
        case $n in
        0) z=$((z + 1)) ;;
        1) o=$((o + 1)) ;;
        2) w=$((w + 1)) ;;
        *) m=$((m + 1)) ;;
        esac
        ((n < 3)) && missed+="$theme topic ($n): $word"$'\n'
    done < <(lines "$dir/topics/$theme.txt")
    printf '%-12s %7d %5d %5d %5d %5d %5s%%\n' "$theme" $t $z $o $w $m "$( ((t)) && echo $((100 * m / t)) || echo -)"
    t_all=$((t_all + t)) z_all=$((z_all + z)) o_all=$((o_all + o)) w_all=$((w_all + w)) m_all=$((m_all + m))
done
printf '%-12s %7d %5d %5d %5d %5d %5s%%\n' all $t_all $z_all $o_all $w_all $m_all \
    "$( ((t_all)) && echo $((100 * m_all / t_all)) || echo -)"
if ((misses)) && [[ -n $missed ]]; then
    printf '\n%s' "$missed"
fi

# Each typed list on its own: the writers typed them without the titles, so each is a separate measure.
for list in "${typed[@]}"; do
    p=0 f=0
    notFound=""
    while IFS= read -r phrase; do
        n=$(matches "$phrase")
        p=$((p + 1))
        if ((n > 0)); then f=$((f + 1)); else notFound+="  $phrase"$'\n'; fi
    done < <(lines "$list")
    printf '\ntyped/%s: %d of %d phrasings found (%s%%)\n' "$(basename "$list")" $f $p \
        "$( ((p)) && echo $((100 * f / p)) || echo -)"
    [[ -z $notFound ]] || printf 'not found:\n%s' "$notFound"
done
