#!/usr/bin/env bash
# Completes the Windows build root (scripts/windows-build-root.sh): the crypto library from
# Debian's source, static, for x86_64-w64-mingw32, in /opt/mbedtls/windows-x86_64.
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
  apt-get clean
  rm -rf /var/lib/apt/lists/* /etc/apt/sources.list.d/sources.list
'
