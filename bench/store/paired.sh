#!/usr/bin/env bash
# Times two whole commands in alternation, run after run, so that both see the same machine: on a busy
# machine the ratio of each pair holds better than either time alone.
#
#   bench/store/paired.sh RUNS 'COMMAND A' 'COMMAND B'
#
# Prints the median wall time of each (ms) and the median of the pairs' ratios A/B. Output of the commands is
# discarded; a command that fails stops the run.
set -euo pipefail
[[ $# -eq 3 ]] || { echo "usage: $0 RUNS 'COMMAND A' 'COMMAND B'" >&2; exit 2; }
runs=$1
a=$2
b=$3

# Wall time of one run in microseconds.
timed() {
    local start=$EPOCHREALTIME
    bash -c "$1" >/dev/null 2>&1 || { echo "paired: \"$1\" failed" >&2; exit 1; }
    local end=$EPOCHREALTIME
    echo $(((${end/./} - ${start/./})))
}

median() {
    sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

timed "$a" >/dev/null # warm the page cache for both
timed "$b" >/dev/null
times_a=() times_b=() ratios=()
for ((i = 0; i < runs; i++)); do
    ta=$(timed "$a")
    tb=$(timed "$b")
    times_a+=("$ta")
    times_b+=("$tb")
    ratios+=("$(awk -v x="$ta" -v y="$tb" 'BEGIN { printf "%.4f", x / y }')")
done
printf 'A %.2f ms  B %.2f ms  A/B %s  (median of %d pairs)\n' \
    "$(printf '%s\n' "${times_a[@]}" | median | awk '{ print $1 / 1000 }')" \
    "$(printf '%s\n' "${times_b[@]}" | median | awk '{ print $1 / 1000 }')" \
    "$(printf '%s\n' "${ratios[@]}" | median)" "$runs"
