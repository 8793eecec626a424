#!/usr/bin/env bash
# The Debian 12 root the Windows stub is cross-built in (made once, like scripts/build-root.sh);
# prints its path. It holds Debian's MinGW-w64 compilers (the -posix flavour, whose C++ threads
# run on winpthreads) and the crypto, LZMA and Zstandard libraries built for MinGW from
# Debian's source in /opt/mbedtls/windows-x86_64, /opt/xz/windows-x86_64 and
# /opt/zstd/windows-x86_64. A made root is kept as it is: a change to what it holds needs a
# new name.
set -euo pipefail
scripts=$(cd "$(dirname "$0")" && pwd)
exec "$scripts/debian-root.sh" bookworm bookworm-mingw-mbedtls-lzma-zstd \
  g++-mingw-w64-x86-64-posix,cmake,make,dpkg-dev \
  --then "$scripts/windows-build-root-complete.sh"
