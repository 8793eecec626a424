#!/usr/bin/env bash
# Builds the released programs inside a Debian 11 root, the oldest system they are meant for:
# the stubs for x86-64 and (with the cross compiler) aarch64, with the terminal, crypto, LZMA
# and Zstandard libraries linked in, and the maker. Checks what the stubs ask of the system
# they land on, then puts them in BIN_DIR as stowly-sfx-ARCH (this machine's also as
# stowly-sfx) and stowly-mksfx, and what a package of them depends on in BUILD_DIR/depends.
#   scripts/portable-stub.sh BUILD_DIR BIN_DIR
set -euo pipefail
source=$(cd "$(dirname "$0")/.." && pwd)
build=$1 bin=$2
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
    released=\"-DCMAKE_BUILD_TYPE=Release -DSTOWLY_PORTABLE_STUB=OFF -DSTOWLY_TESTS=OFF\"
    cmake -S /mnt/src -B /mnt/build/x86_64 \$released -DSTOWLY_TERMINAL_ROOT=/opt/ncurses/x86_64 \
      -DSTOWLY_CRYPTO_ROOT=/opt/mbedtls/x86_64 -DSTOWLY_LZMA_ROOT=/opt/xz/x86_64 -DSTOWLY_ZSTD_ROOT=/opt/zstd/x86_64 >/dev/null
    cmake --build /mnt/build/x86_64 -j $jobs --target stowly-sfx stowly-mksfx
    cmake -S /mnt/src -B /mnt/build/aarch64 \$released -DCMAKE_TOOLCHAIN_FILE=/mnt/src/cmake/aarch64-linux-gnu.cmake \
      -DSTOWLY_HOST_TOOLS=/mnt/build/x86_64/host-tools.cmake -DSTOWLY_TERMINAL_ROOT=/opt/ncurses/aarch64 \
      -DSTOWLY_CRYPTO_ROOT=/opt/mbedtls/aarch64 -DSTOWLY_LZMA_ROOT=/opt/xz/aarch64 -DSTOWLY_ZSTD_ROOT=/opt/zstd/aarch64 \
      -DSTOWLY_X11_HEADERS=/opt/x11-headers >/dev/null
    cmake --build /mnt/build/aarch64 -j $jobs --target stowly-sfx
    # What the package needs of the system it is installed on, judged by the one they were linked on.
    mkdir -p /mnt/build/shlibdeps/debian && touch /mnt/build/shlibdeps/debian/control
    cd /mnt/build/shlibdeps && dpkg-shlibdeps -O /mnt/build/x86_64/bin/stowly-mksfx /mnt/build/x86_64/bin/stowly-sfx \
      2>/dev/null >/mnt/build/depends"
' portable-stub "$root" "$source" "$build" "$(nproc)"
for arch in x86_64 aarch64; do
  "$source/scripts/check-stub.sh" "$build/$arch/bin/stowly-sfx" "$arch"
  cp "$build/$arch/bin/stowly-sfx" "$bin/stowly-sfx-$arch"
done
ln -sf stowly-sfx-x86_64 "$bin/stowly-sfx"
cp "$build/x86_64/bin/stowly-mksfx" "$bin/stowly-mksfx"
