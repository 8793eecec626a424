#!/usr/bin/env bash
# The Debian 11 root the released stub is built in (made once); prints its path. A made root
# is kept as it is: a change to the packages needs a new name.
set -euo pipefail
exec "$(dirname "$0")/debian-root.sh" bullseye bullseye-build \
  g++,cmake,make,pkg-config,libncurses-dev,libx11-dev,libxft-dev,zlib1g-dev,libgtest-dev
