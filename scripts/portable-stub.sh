#!/usr/bin/env bash
# Builds the released programs inside a Debian 11 root, the oldest system they are meant for:
# the stubs for x86-64 and (with the cross compiler) aarch64, with the terminal, crypto, LZMA
# and Zstandard libraries linked in, and the maker; then the stub for Windows in a Debian 12
# root with the MinGW-w64 compilers and those libraries built for it (scripts/windows-build-root.sh).
# Checks what the stubs ask of the system they land on, then puts them in BIN_DIR as
# stowly-sfx-ARCH (this machine's also as stowly-sfx; the Windows one
# stowly-sfx-windows-x86_64.exe) and stowly-mksfx, and what a package of them depends on in
# BUILD_DIR/depends.
#   scripts/portable-stub.sh BUILD_DIR BIN_DIR
set -euo pipefail
source=$(cd "$(dirname "$0")/.." && pwd)
build=$1 bin=$2
root=$("$source/scripts/build-root.sh")
windows_root=$("$source/scripts/windows-build-root.sh")
mkdir -p "$build" "$root/mnt/src" "$root/mnt/build" "$windows_root/mnt/src" "$windows_root/mnt/build"
# Runs the commands (/bin/sh, with $jobs) in ROOT, the sources on /mnt/src (read only) and the
# build folder on /mnt/build. The binds live in a mount namespace of their own, so they are
# gone when the build ends, also when it fails.
#   in_root ROOT COMMANDS
in_root() {
  unshare --mount --propagation private /bin/sh -euc '
    root=$1 source=$2 build=$3 jobs=$4 commands=$5
    mount --bind "$source" "$root/mnt/src"
    mount -o remount,bind,ro "$root/mnt/src"
    mount --bind "$build" "$root/mnt/build"
    env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL jobs=$jobs chroot "$root" /bin/sh -euc "$commands"
  ' portable-stub "$1" "$source" "$build" "$(nproc)" "$2"
}
in_root "$root" '
  released="-DCMAKE_BUILD_TYPE=Release -DSTOWLY_PORTABLE_STUB=OFF -DSTOWLY_TESTS=OFF"
  cmake -S /mnt/src -B /mnt/build/x86_64 $released -DSTOWLY_TERMINAL_ROOT=/opt/ncurses/x86_64 \
    -DSTOWLY_CRYPTO_ROOT=/opt/mbedtls/x86_64 -DSTOWLY_LZMA_ROOT=/opt/xz/x86_64 -DSTOWLY_ZSTD_ROOT=/opt/zstd/x86_64 >/dev/null
  cmake --build /mnt/build/x86_64 -j $jobs --target stowly-sfx stowly-mksfx
  cmake -S /mnt/src -B /mnt/build/aarch64 $released -DCMAKE_TOOLCHAIN_FILE=/mnt/src/cmake/aarch64-linux-gnu.cmake \
    -DSTOWLY_HOST_TOOLS=/mnt/build/x86_64/host-tools.cmake -DSTOWLY_TERMINAL_ROOT=/opt/ncurses/aarch64 \
    -DSTOWLY_CRYPTO_ROOT=/opt/mbedtls/aarch64 -DSTOWLY_LZMA_ROOT=/opt/xz/aarch64 -DSTOWLY_ZSTD_ROOT=/opt/zstd/aarch64 \
    -DSTOWLY_X11_HEADERS=/opt/x11-headers >/dev/null
  cmake --build /mnt/build/aarch64 -j $jobs --target stowly-sfx
  # What the package needs of the system it is installed on, judged by the one they were linked on.
  mkdir -p /mnt/build/shlibdeps/debian && touch /mnt/build/shlibdeps/debian/control
  cd /mnt/build/shlibdeps && dpkg-shlibdeps -O /mnt/build/x86_64/bin/stowly-mksfx /mnt/build/x86_64/bin/stowly-sfx \
    2>/dev/null >/mnt/build/depends'
# The resource compiler of the x86-64 build runs in the Windows root too: Debian 12 has the
# libraries it was linked with in Debian 11.
in_root "$windows_root" '
  cmake -S /mnt/src -B /mnt/build/windows-x86_64 -DCMAKE_BUILD_TYPE=Release -DSTOWLY_TESTS=OFF \
    -DCMAKE_TOOLCHAIN_FILE=/mnt/src/cmake/x86_64-w64-mingw32.cmake -DSTOWLY_HOST_TOOLS=/mnt/build/x86_64/host-tools.cmake \
    -DSTOWLY_CRYPTO_ROOT=/opt/mbedtls/windows-x86_64 -DSTOWLY_LZMA_ROOT=/opt/xz/windows-x86_64 \
    -DSTOWLY_ZSTD_ROOT=/opt/zstd/windows-x86_64 >/dev/null
  cmake --build /mnt/build/windows-x86_64 -j $jobs --target stowly-sfx'
for arch in x86_64 aarch64; do
  "$source/scripts/check-stub.sh" "$build/$arch/bin/stowly-sfx" "$arch"
  cp "$build/$arch/bin/stowly-sfx" "$bin/stowly-sfx-$arch"
done
"$source/scripts/check-stub.sh" "$build/windows-x86_64/bin/stowly-sfx.exe" windows-x86_64
cp "$build/windows-x86_64/bin/stowly-sfx.exe" "$bin/stowly-sfx-windows-x86_64.exe"
ln -sf stowly-sfx-x86_64 "$bin/stowly-sfx"
cp "$build/x86_64/bin/stowly-mksfx" "$bin/stowly-mksfx"
