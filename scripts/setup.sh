#!/usr/bin/env bash
# Installs what building and testing need on a Debian machine, where it is missing.
set -euo pipefail
packages=(cmake g++ make pkg-config zlib1g-dev libgtest-dev libncurses-dev libx11-dev libxft-dev tmux xvfb xdotool fonts-dejavu-core
          zip unzip pigz libdeflate-tools libdeflate-dev 7zip libarchive-tools python3 debootstrap dpkg-dev time
          clang libclang-rt-dev libmbedtls-dev liblzma-dev libzstd-dev xz-utils zstd)
packages+=(qemu-user-static musl lintian)  # the aarch64 stub under qemu-user, a musl root, the package checked
packages+=(x11-utils x11-xserver-utils xclip imagemagick)  # window properties, key maps, the clipboard and screen dumps in the display tests
packages+=(groff-base)  # the manual pages' check
packages+=(gettext)  # the languages' PO files checked with msgfmt
packages+=(g++-mingw-w64-x86-64-posix wine wine64)  # the Windows stub's cross build, its check and its tests under Wine
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi
# The released stubs are built in a Debian 11 root and, for Windows, a Debian 12 one, made here once.
"$(dirname "$0")/build-root.sh" >/dev/null
"$(dirname "$0")/windows-build-root.sh" >/dev/null
