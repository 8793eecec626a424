#!/usr/bin/env bash
# Makes a minimal Debian root once and keeps it outside the source tree:
#   scripts/debian-root.sh SUITE NAME [PACKAGE,...] [--then SCRIPT] [DEBOOTSTRAP_OPTION...]
# prints the root's path. SCRIPT, given the unfinished root's path, completes it (run once).
# A root is complete once it has its final name, so an interrupted run starts over.
set -euo pipefail
suite=$1 name=$2 include=${3:-}
shift $(($# < 3 ? $# : 3))
then=""
if [ "${1:-}" = --then ]; then then=$2; shift 2; fi
cache=${STOWLY_ROOTS:-/var/cache/stowly/roots}
root=$cache/$name
mkdir -p "$cache"
exec 9>"$cache/$name.lock"
flock 9
# The Debian archive this machine's apt uses; without one, debootstrap's own default.
mirror=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.sources /etc/apt/sources.list.d/*.list 2>/dev/null \
  | awk '$1 == "URIs:" || $1 == "deb" { for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\/.*\/debian\/?$/) { print $i; exit } }' || true)
if [ ! -d "$root" ]; then
  rm -rf "$root.partial"
  debootstrap --variant=minbase ${include:+--include="$include"} "$@" "$suite" "$root.partial" \
    ${mirror:+"$mirror"} >"$cache/$name.log" 2>&1 \
    || { echo "debootstrap $suite failed, see $cache/$name.log" >&2; exit 1; }
  rm -rf "$root.partial/var/cache/apt/archives/"*.deb
  if [ -n "$then" ]; then
    "$then" "$root.partial" >>"$cache/$name.log" 2>&1 \
      || { echo "completing the root $name failed, see $cache/$name.log" >&2; exit 1; }
  fi
  mv "$root.partial" "$root"
fi
echo "$root"
