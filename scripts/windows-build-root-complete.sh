#!/usr/bin/env bash
# Completes the Windows build root (scripts/windows-build-root.sh): the crypto, LZMA and
# Zstandard libraries from Debian's source, static, for x86_64-w64-mingw32, in
# /opt/mbedtls/windows-x86_64, /opt/xz/windows-x86_64 and /opt/zstd/windows-x86_64, built as
# the Linux build root builds them.
#   scripts/windows-build-root-complete.sh ROOT
set -euo pipefail
root=$1
cp /etc/resolv.conf "$root/etc/resolv.conf"
sed -n 's/^deb /deb-src /p' "$root/etc/apt/sources.list" >"$root/etc/apt/sources.list.d/sources.list"
env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin chroot "$root" /bin/sh -euxc '
  apt-get update -qq
  # AES, SHA-1, HMAC and PBKDF2 for the stub, in sections of their own, so that a link keeps
  # only what it calls; Debian'"'"'s configuration as it is (AES-NI on x86-64).
  mkdir -p /usr/src/mbedtls && cd /usr/src/mbedtls
  apt-get source -qq mbedtls/bookworm
  source=$(find . -mindepth 1 -maxdepth 1 -type d -name "mbedtls-*")
  make -C "$source/library" -j"$(nproc)" CC=x86_64-w64-mingw32-gcc-posix AR=x86_64-w64-mingw32-ar \
    CFLAGS="-O2 -ffunction-sections -fdata-sections" libmbedcrypto.a >/dev/null
  mkdir -p /opt/mbedtls/windows-x86_64/lib /opt/mbedtls/windows-x86_64/include
  cp "$source/library/libmbedcrypto.a" /opt/mbedtls/windows-x86_64/lib/
  cp -r "$source/include/mbedtls" /opt/mbedtls/windows-x86_64/include/
  cd / && rm -rf /usr/src/mbedtls
  # liblzma (LZMA1 alone) and libzstd for the stub'"'"'s decoders; Zstandard without its legacy
  # formats and dictionary builder.
  mkdir -p /usr/src/xz /usr/src/zstd
  cd /usr/src/xz && apt-get source -qq xz-utils/bookworm
  cd /usr/src/zstd && apt-get source -qq libzstd/bookworm
  xz=$(find /usr/src/xz -mindepth 1 -maxdepth 1 -type d) zstd=$(find /usr/src/zstd -mindepth 1 -maxdepth 1 -type d)
  target=x86_64-w64-mingw32 flags="-O2 -ffunction-sections"
  mkdir /usr/src/xz/build && cd /usr/src/xz/build
  "$xz/configure" --host=$target --build=x86_64-linux-gnu CC=$target-gcc-posix CFLAGS="$flags" \
    --prefix=/opt/xz/windows-x86_64 --disable-shared --enable-static --disable-threads --enable-encoders=lzma1 \
    --enable-decoders=lzma1 --disable-xz --disable-xzdec --disable-lzmadec --disable-lzmainfo --disable-lzma-links \
    --disable-scripts --disable-doc --disable-nls >/dev/null
  make -C src/liblzma -j"$(nproc)" >/dev/null
  make -C src/liblzma install >/dev/null
  zstd_options="CC=$target-gcc-posix AR=$target-ar ZSTD_LEGACY_SUPPORT=0 ZSTD_LIB_DICTBUILDER=0 ZSTD_LIB_DEPRECATED=0"
  make -C "$zstd/lib" -j"$(nproc)" $zstd_options CFLAGS="$flags" libzstd.a >/dev/null
  make -C "$zstd/lib" $zstd_options CFLAGS="$flags" PREFIX=/opt/zstd/windows-x86_64 install-static install-includes >/dev/null
  cd / && rm -rf /usr/src/xz /usr/src/zstd
  apt-get clean
  rm -rf /var/lib/apt/lists/* /etc/apt/sources.list.d/sources.list
'
