#!/usr/bin/env bash
# Builds the released stub inside a Debian 11 root, the oldest system it is meant to start on,
# with the terminal library linked in, and checks what it asks of the system it lands on.
#   scripts/portable-stub.sh BUILD_DIR OUTPUT
set -euo pipefail
source=$(cd "$(dirname "$0")/.." && pwd)
build=$1 output=$2
root=$("$source/scripts/build-root.sh")
mkdir -p "$build" "$root/mnt/src" "$root/mnt/build"
# The binds live in a mount namespace of their own, so they are gone when the build ends, also
# when it fails.
unshare --mount --propagation private /bin/sh -euc '
  root=$1 source=$2 build=$3 jobs=$4
  mount --bind "$source" "$root/mnt/src"
  mount -o remount,bind,ro "$root/mnt/src"
  mount --bind "$build" "$root/mnt/build"
  env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL chroot "$root" /bin/sh -euc "
    cmake -S /mnt/src -B /mnt/build -DCMAKE_BUILD_TYPE=Release -DSTOWLY_PORTABLE_STUB=OFF -DSTOWLY_STATIC_TERMINAL=ON >/dev/null
    cmake --build /mnt/build -j $jobs --target stowly-sfx"
' portable-stub "$root" "$source" "$build" "$(nproc)"
"$source/scripts/check-stub.sh" "$build/bin/stowly-sfx"
cp "$build/bin/stowly-sfx" "$output"
