#!/usr/bin/env bash
# The Debian 11 root the released programs are built in (made once); prints its path. A made
# root is kept as it is: a change to what it holds needs a new name.
# Besides the compilers for x86-64 and aarch64 it holds the terminal library, the crypto
# library and the LZMA and Zstandard libraries built from Debian's source for both, without
# fortified calls (a musl loader has no __*_chk), and the X11 and Xft headers in a folder of
# their own: they are the same for every architecture, so a build for aarch64 takes them from
# there and needs no X11 packages of the target. libdeflate is the maker's compressor; its
# Debian 11 package is kept in /opt/runtime-debs, so that the package's test installs what the
# maker needs on a Debian 11 without the network.
set -euo pipefail
scripts=$(cd "$(dirname "$0")" && pwd)
exec "$scripts/debian-root.sh" bullseye bullseye-cross-mbedtls-libdeflate-lzma-zstd \
  g++,g++-aarch64-linux-gnu,cmake,make,pkg-config,libx11-dev,libxft-dev,zlib1g-dev,libdeflate-dev,dpkg-dev \
  --then "$scripts/build-root-complete.sh"
