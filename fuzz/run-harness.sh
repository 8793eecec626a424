#!/usr/bin/env bash
# Runs one fuzzing harness for a fixed time over its saved corpus (regression inputs included,
# each of them run first), keeping what it finds in a scratch folder that goes at the end.
# Usage: run-harness.sh HARNESS CORPUS SECONDS [unprivileged]
# "unprivileged": run as nobody when started as root, so that a fault cannot write anywhere else.
set -euo pipefail
harness=$(realpath "$1") corpus=$(realpath "$2") seconds=$3 mode=${4:-}
# On a tmpfs where there is one: the archive harnesses write their files there.
base=/dev/shm
[ -d "$base" ] && [ -w "$base" ] || base=/tmp
scratch=$(mktemp -d "$base/stowly-fuzz-run-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/found" "$scratch/tmp"
run=()
if [ "$mode" = unprivileged ] && [ "$(id -u)" -eq 0 ]; then
  chown -R nobody:nogroup "$scratch"
  run=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
# The input of a fault is shown in hex at the end of the log.
cd "$scratch"
status=0
TMPDIR="$scratch/tmp" "${run[@]}" "$harness" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$scratch/artifact-" "$scratch/found" "$corpus" > "$scratch/log" 2>&1 || status=$?
if [ "$status" -eq 0 ]; then
  grep -E '^(stat::|Done)' "$scratch/log"
  exit 0
fi
cat "$scratch/log"
for a in "$scratch"/artifact-*; do
  [ -e "$a" ] && echo "input of the fault, in hex: $(od -An -v -tx1 "$a" | tr -d ' \n')"
done
exit "$status"
