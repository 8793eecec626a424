#!/usr/bin/env bash
# SHA-1, HMAC and PBKDF2 on Armv8's SHA-1 instructions and on the portable block function: the
# checks (sha1_checks_main.cpp) built with the Debian 11 root's aarch64 cross compiler, static,
# and run under qemu-aarch64 with a CPU model that has the instructions (-cpu max).
#   sha1_aarch64_test.sh SOURCE_DIR     exit 77 (skipped) without qemu-aarch64-static
set -euo pipefail
source=$(cd "$1" && pwd)
if ! command -v qemu-aarch64-static >/dev/null; then
  echo "qemu-aarch64-static is missing (scripts/setup.sh installs it): the aarch64 SHA-1 is not run"
  exit 77
fi
root=$("$source/scripts/build-root.sh")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The binds live in a mount namespace of their own, gone when the build ends.
unshare --mount --propagation private /bin/sh -euc '
  root=$1 source=$2 work=$3
  mount --bind "$source" "$root/mnt/src"
  mount -o remount,bind,ro "$root/mnt/src"
  mount --bind "$work" "$root/mnt/build"
  chroot "$root" sh -euc "cd /mnt/src && aarch64-linux-gnu-g++ -std=c++17 -O2 -static -Wall -Wextra -Werror \
    -Isrc -Itests -isystem /opt/mbedtls/aarch64/include \
    src/codecs/sha1.cpp src/codecs/sha1_aarch64.cpp src/codecs/hmac_sha1.cpp \
    tests/codecs/sha1_checks.cpp tests/codecs/sha1_checks_main.cpp /opt/mbedtls/aarch64/lib/libmbedcrypto.a \
    -o /mnt/build/sha1_checks"
' sha1-aarch64 "$root" "$source" "$work"
qemu-aarch64-static -cpu max "$work/sha1_checks" --expect-instructions
