#!/usr/bin/env bash
# A fuzzing campaign: every harness in turn, WORKERS processes at once, for HOURS in all (the
# archive harnesses get most of it), each over its saved corpus. New inputs that add coverage
# are merged into fuzz/corpus/HARNESS (smallest first, as found-SHA); the inputs of faults go
# to the findings folder. At the end: inputs run, runs that reached the walk, coverage of the
# corpus, findings.
# Usage: fuzz/campaign.sh HOURS WORKERS
# Environment: STOWLY_FUZZ_BUILD (build folder, build-fuzz), STOWLY_FUZZ_FINDINGS (where the
# inputs of faults go, fuzz-findings in the current folder), STOWLY_FUZZ_HARNESSES (which, all).
# Started as root, the harnesses run as nobody, so that a fault cannot write anywhere else.
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 HOURS WORKERS" >&2; exit 2; }
hours=$1 workers=$2
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${STOWLY_FUZZ_BUILD:-$root/build-fuzz}")
findings=$(realpath -m "${STOWLY_FUZZ_FINDINGS:-fuzz-findings}")
read -r -a harnesses <<< "${STOWLY_FUZZ_HARNESSES:-archive_fuzz differential_fuzz inflate_fuzz stream_fuzz sha1_fuzz template_fuzz}"
declare -A share=([archive_fuzz]=40 [differential_fuzz]=30 [inflate_fuzz]=10 [stream_fuzz]=10 [sha1_fuzz]=5 [template_fuzz]=5)

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DSTOWLY_FUZZ=ON >/dev/null
cmake --build "$build" -j "$((workers < 6 ? workers : 6))" --target "${harnesses[@]}" >/dev/null
mkdir -p "$findings"

base=/dev/shm
[ -w "$base" ] || base=${TMPDIR:-/tmp}
scratch=$(mktemp -d "$base/stowly-campaign-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
run=()
if [ "$(id -u)" -eq 0 ]; then
  chown nobody:nogroup "$scratch"
  run=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
# archive_fuzz decodes on the threads STOWLY_THREADS asks for: half the workers on one, half
# with two workers beside the walk (differential_fuzz sets them itself).
threads=3
# The harnesses' scratch folders lie in the campaign's own, as few folders down as may be: every
# run looks at each folder above its destination, and eight more made a run 16 % slower.
as_runner() { "${run[@]}" env TMPDIR="$scratch" STOWLY_THREADS=$threads "$@"; }

# One worker: the harness again and again until the deadline, past the faults it finds. A fault
# met before the corpus has run at all is an input found earlier that fails only at times: it
# leaves the found inputs; one in the saved corpus stops the worker.
worker() {
  local n=$1 deadline=$2 log=$work/run-$1.log left status unit threads=$((n % 2 ? 3 : 1))
  while left=$((deadline - $(date +%s))) && [ "$left" -gt 0 ]; do
    status=0
    as_runner "$harness" -max_total_time="$left" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$work/findings/" "$work/found" "$corpus" > "$log" 2>&1 || status=$?
    cat "$log" >> "$work/logs/$n"
    [ "$status" -eq 0 ] || grep -q INITED "$log" && continue
    unit=$(grep -o 'Test unit written to [^ ]*' "$log" | tail -1 | sed 's/.*-//')
    if [ -n "$unit" ] && [ -e "$work/found/$unit" ]; then
      rm -f "$work/found/$unit"
    else
      echo "worker $n of $name: a fault in the saved corpus, stopped" >> "$work/notes"
      return
    fi
  done
}

sum() { { grep -ho "^stat::$1: *[0-9]*" "$work"/logs/* 2>/dev/null || true; } | awk '{s += $2} END {print s + 0}'; }

# The new inputs that reach code the saved corpus does not (edges, not how often they run, so
# that the corpus stays small) go into it, named by their contents, but for those that fail on
# one thread or on three (a fault that ends a run only at times, or only on one of them), which
# count as findings.
merge() {
  mkdir "$work/merged" "$work/added"
  cp "$corpus"/* "$work/merged/"
  [ "$(id -u)" -eq 0 ] && chown -R nobody:nogroup "$work/merged" "$work/added"
  as_runner "$harness" -merge=1 -use_counters=0 -timeout=20 -rss_limit_mb=2048 "$work/merged" "$work/found" > "$work/merge.log" 2>&1 || true
  for f in "$work/merged"/*; do
    [ -e "$corpus/$(basename "$f")" ] || cp "$f" "$work/added/found-$(sha1sum < "$f" | cut -c1-12)"
  done
  for threads in 1 3; do
    until as_runner "$harness" -runs=0 -timeout=20 -rss_limit_mb=2048 -artifact_prefix="$work/findings/" "$work/added" \
            > "$work/check.log" 2>&1; do
      unit=$(grep -o 'Test unit written to [^ ]*' "$work/check.log" | tail -1 | sed 's/.*-//')
      [ -n "$unit" ] && [ -e "$work/added/found-${unit:0:12}" ] || { rm -f "$work/added"/*; break; }
      rm "$work/added/found-${unit:0:12}"
    done
  done
  added=$(find "$work/added" -type f | wc -l)
  cp "$work/added"/* "$corpus/" 2>/dev/null || true
}

report=()
for name in "${harnesses[@]}"; do
  harness=$build/bin/$name corpus=$root/fuzz/corpus/$name work=$scratch/$name
  seconds=$(awk -v h="$hours" -v s="${share[$name]}" 'BEGIN {printf "%d", h * 36 * s}')
  [ "$seconds" -ge 10 ] || seconds=10
  mkdir -p "$work"/{found,findings,logs}
  [ "$(id -u)" -eq 0 ] && chown -R nobody:nogroup "$work"
  echo "$name: $workers workers for $seconds s"
  deadline=$(($(date +%s) + seconds))
  for n in $(seq "$workers"); do worker "$n" "$deadline" & done
  wait
  merge
  coverage=$(as_runner "$harness" -runs=0 "$corpus" 2>&1 | grep -o 'INITED cov: [0-9]* ft: [0-9]*' | tail -1 || true)
  found=0
  for f in "$work"/findings/*; do
    [ -e "$f" ] || continue
    cp "$f" "$findings/$name-$(basename "$f")"
    found=$((found + 1))
  done
  walk=""
  [[ $name == archive_fuzz || $name == differential_fuzz ]] &&
    walk=", $(sum harness_inputs_reaching_walk) reached the walk, $(sum harness_inputs_reaching_entry) an entry"
  inputs=$(sum number_of_executed_units)
  report+=("$name: $inputs inputs run ($((inputs / seconds / workers)) a second per worker)$walk, corpus ${coverage#INITED } ($added inputs added), $found findings")
  [ -e "$work/notes" ] && cat "$work/notes"
done

echo "== campaign of $hours h on $workers workers"
printf '%s\n' "${report[@]}"
echo "inputs of faults: $findings"
