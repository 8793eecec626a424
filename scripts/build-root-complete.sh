#!/usr/bin/env bash
# Completes the build root (scripts/build-root.sh): the terminal library, the crypto library and
# the LZMA and Zstandard libraries from Debian's source, static, in /opt/ncurses/ARCH,
# /opt/mbedtls/ARCH, /opt/xz/ARCH and /opt/zstd/ARCH for x86_64 and aarch64; the X11 headers in /opt/x11-headers; the Debian 11 packages of the maker's shared
# libraries beyond glibc's, zlib's and the C++ runtime's in /opt/runtime-debs.
#   scripts/build-root-complete.sh ROOT
set -euo pipefail
root=$1
cp /etc/resolv.conf "$root/etc/resolv.conf"
sed -n 's/^deb /deb-src /p' "$root/etc/apt/sources.list" >"$root/etc/apt/sources.list.d/sources.list"
# Debian 11's source of the crypto library (2.16.9) is no longer on the archive; Debian 12's
# (2.28, the library's long-term line, which the host's build links too) builds here as well.
sed -n 's/^deb \(.*\) bullseye main/deb-src \1 bookworm main/p' "$root/etc/apt/sources.list" \
  >"$root/etc/apt/sources.list.d/bookworm-sources.list"
env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin chroot "$root" /bin/sh -euxc '
  apt-get update -qq
  mkdir -p /usr/src/ncurses && cd /usr/src/ncurses
  apt-get source -qq ncurses/bullseye
  source=$(find . -mindepth 1 -maxdepth 1 -type d -name "ncurses-*")
  for arch in x86_64 aarch64; do
    mkdir "build-$arch" && cd "build-$arch"
    # The terminfo folders are those of Debian'"'"'s own build, where systems keep their entries.
    "../$source/configure" --host="$arch-linux-gnu" --build=x86_64-linux-gnu CC="$arch-linux-gnu-gcc" BUILD_CC=gcc \
      CFLAGS="-O2 -ffunction-sections -fdata-sections" CPPFLAGS="-U_FORTIFY_SOURCE" \
      --prefix="/opt/ncurses/$arch" --without-shared --with-normal --without-debug --without-profile \
      --without-cxx --without-cxx-binding --without-ada --without-progs --without-tests --without-manpages \
      --disable-db-install --enable-widec --with-termlib=tinfo --enable-const --enable-ext-colors --enable-ext-mouse \
      --with-default-terminfo-dir=/usr/share/terminfo --with-terminfo-dirs=/etc/terminfo:/lib/terminfo:/usr/share/terminfo \
      >/dev/null
    make -j"$(nproc)" >/dev/null
    make install >/dev/null
    cd ..
  done
  cd / && rm -rf /usr/src/ncurses
  # AES, SHA-1, HMAC and PBKDF2 for the stub and the maker; Debian'"'"'s configuration as it is
  # (AES-NI on x86-64). Sections of their own, so that a link keeps only what it calls.
  mkdir -p /usr/src/mbedtls && cd /usr/src/mbedtls
  apt-get source -qq mbedtls/bookworm
  source=$(find . -mindepth 1 -maxdepth 1 -type d -name "mbedtls-*")
  for arch in x86_64 aarch64; do
    make -C "$source/library" -j"$(nproc)" CC="$arch-linux-gnu-gcc" AR="$arch-linux-gnu-ar" \
      CFLAGS="-O2 -ffunction-sections -fdata-sections -U_FORTIFY_SOURCE" libmbedcrypto.a >/dev/null
    mkdir -p "/opt/mbedtls/$arch/lib" "/opt/mbedtls/$arch/include"
    cp "$source/library/libmbedcrypto.a" "/opt/mbedtls/$arch/lib/"
    cp -r "$source/include/mbedtls" "/opt/mbedtls/$arch/include/"
    make -C "$source/library" clean >/dev/null
  done
  cd / && rm -rf /usr/src/mbedtls
  # liblzma (LZMA1 alone) and libzstd from Debian 11'"'"'s source, for the stubs'"'"' decoders and the
  # maker'"'"'s encoders; Zstandard without its legacy formats and dictionary builder. apt checks
  # every file it fetches against the archive'"'"'s signed index; where the archive lacks a .dsc,
  # the source is unpacked from the tarballs it fetched, Debian'"'"'s patches applied in order.
  unpack_source() {
    apt-get source -qq "$1/bullseye" && return
    orig=$(ls ${1}_*.orig.tar.[gx]z) debian=$(ls ${1}_*.debian.tar.[gx]z)
    mkdir unpacked && tar -xf "$orig" -C unpacked && mv unpacked/* "$1-source" && rmdir unpacked
    tar -xf "$debian" -C "$1-source"
    sed -e "/^#/d" -e "/^$/d" "$1-source/debian/patches/series" | while read -r patch; do
      patch -s -d "$1-source" -p1 <"$1-source/debian/patches/$patch"
    done
  }
  mkdir -p /usr/src/xz /usr/src/zstd
  cd /usr/src/xz && unpack_source xz-utils
  cd /usr/src/zstd && unpack_source libzstd
  xz=$(find /usr/src/xz -mindepth 1 -maxdepth 1 -type d) zstd=$(find /usr/src/zstd -mindepth 1 -maxdepth 1 -type d)
  # The Windows stub'"'"'s libraries are built in a root of its own (scripts/windows-build-root-complete.sh).
  for target in x86_64-linux-gnu aarch64-linux-gnu; do
    arch=${target%%-*}
    flags="-O2 -ffunction-sections -fdata-sections -U_FORTIFY_SOURCE"
    mkdir "/usr/src/xz/build-$arch" && cd "/usr/src/xz/build-$arch"
    "$xz/configure" --host="$target" --build=x86_64-linux-gnu CC="$target-gcc" CFLAGS="$flags" --prefix="/opt/xz/$arch" \
      --disable-shared --enable-static --disable-threads --enable-encoders=lzma1 --enable-decoders=lzma1 \
      --disable-xz --disable-xzdec --disable-lzmadec --disable-lzmainfo --disable-lzma-links --disable-scripts \
      --disable-doc --disable-nls >/dev/null
    make -C src/liblzma -j"$(nproc)" >/dev/null
    make -C src/liblzma install >/dev/null
    zstd_options="CC=$target-gcc AR=$target-ar ZSTD_LEGACY_SUPPORT=0 ZSTD_LIB_DICTBUILDER=0 ZSTD_LIB_DEPRECATED=0"
    make -C "$zstd/lib" -j"$(nproc)" $zstd_options CFLAGS="$flags" libzstd.a >/dev/null
    make -C "$zstd/lib" $zstd_options CFLAGS="$flags" PREFIX="/opt/zstd/$arch" install-static install-includes >/dev/null
    make -C "$zstd/lib" clean >/dev/null
  done
  cd / && rm -rf /usr/src/xz /usr/src/zstd
  mkdir -p /opt/x11-headers
  ln -s /usr/include/X11 /usr/include/fontconfig /usr/include/freetype2/ft2build.h /usr/include/freetype2/freetype /opt/x11-headers/
  mkdir -p /opt/runtime-debs && cd /opt/runtime-debs && apt-get download -qq libdeflate0 && cd /
  apt-get clean
  rm -rf /var/lib/apt/lists/* /etc/apt/sources.list.d/sources.list /etc/apt/sources.list.d/bookworm-sources.list
'
