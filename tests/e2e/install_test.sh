#!/usr/bin/env bash
# Installed, the maker finds its stubs and makes working self-extractors: once from a temporary
# prefix, once from the Debian package, which lintian passes without errors (where it is
# installed) and which installs on a minimal Debian 11 (a copy-on-write view of the root the
# foreign roots' test makes), the maker working there too.
#   install_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
bin=$build/bin
scripts=$(cd "$(dirname "$0")/../../scripts" && pwd)
source "$(dirname "$0")/other_systems.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/content/docs/leer" "$work/content/docs/deeper"
printf 'eins\n' > "$work/content/eins.txt"
head -c 100000 /dev/urandom > "$work/content/docs/random.bin"
printf 'Grüße\n' > "$work/content/docs/deeper/grüße.txt"

# The installed maker, without --stub, packs the folder; the result unpacks it unattended; with
# --arch aarch64 it builds on the other stub (its ELF header first).
makes_working_sfx() {
  local maker=$1 name=$2
  "$maker" --version | grep -q '^stowly-mksfx [0-9]' || fail "$name: no version from the maker"
  "$maker" -o "$work/$name-sfx" "$work/content" >/dev/null || fail "$name: the maker failed"
  "$work/$name-sfx" --version | grep -q '^stowly-sfx [0-9]' || fail "$name: no version from the stub"
  STOWLY_DISPLAY=headless STOWLY_TRANSCRIPT=/dev/null "$work/$name-sfx" /AUTO "$work/$name-out" </dev/null ||
    fail "$name: the self-extractor ended with $?"
  diff -r "$work/content" "$work/$name-out" >/dev/null || fail "$name: other files unpacked"
  "$maker" --arch aarch64 -o "$work/$name-arm" "$work/content" | grep -q ', for aarch64; ' || fail "$name: no aarch64 one"
  cmp -s -n 64 "$work/$name-arm" "$bin/stowly-sfx-aarch64" ||
    fail "$name: the aarch64 self-extractor is not built on the aarch64 stub"
  "$maker" --arch windows-x86_64 -o "$work/$name-setup.exe" "$work/content" | grep -q ', for windows-x86_64; unpacks after a dialog into %TEMP%, ' ||
    fail "$name: no Windows one"
  cmp -s -n 1024 "$work/$name-setup.exe" "$bin/stowly-sfx-windows-x86_64.exe" ||
    fail "$name: the Windows self-extractor is not built on the Windows stub"
}

cmake --install "$build" --prefix "$work/prefix" >/dev/null
[ -x "$work/prefix/bin/stowly-mksfx" ] || fail "no maker installed"
for stub in stowly-sfx-x86_64 stowly-sfx-aarch64 stowly-sfx-windows-x86_64.exe; do
  cmp -s "$bin/$stub" "$work/prefix/lib/stowly/$stub" || fail "the installed $stub is not the released one"
done
for file in share/man/man1/stowly-mksfx.1.gz share/man/man1/stowly-sfx.1.gz share/man/de/man1/stowly-sfx.1.gz \
  share/bash-completion/completions/stowly-mksfx; do
  [ -s "$work/prefix/$file" ] || fail "$file is not installed"
done
makes_working_sfx "$work/prefix/bin/stowly-mksfx" prefix

(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" >/dev/null)
deb=$(ls "$work"/package/*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
for package in $(sed 's/([^)]*)//g; s/[,|]/ /g' <<<"$depends"); do
  case $package in
    libc6 | libgcc-s1 | libstdc++6 | zlib1g | libdeflate0) ;;
    *) fail "the package depends on $package ($depends)" ;;
  esac
done
dpkg-deb -x "$deb" "$work/unpacked"
for stub in stowly-sfx-x86_64 stowly-sfx-aarch64 stowly-sfx-windows-x86_64.exe; do
  cmp -s "$bin/$stub" "$work/unpacked/usr/lib/stowly/$stub" || fail "the package holds no $stub"
done
for page in man1/stowly-sfx.1.gz de/man1/stowly-sfx.1.gz; do
  [ -s "$work/unpacked/usr/share/man/$page" ] || fail "the package holds no $page"
done
changelog=$(gzip -dc "$work/unpacked/usr/share/doc/stowly/changelog.gz" | head -n 1)
[ "$changelog" = "stowly ($(dpkg-deb -f "$deb" Version)) unstable; urgency=medium" ] ||
  fail "the changelog's latest entry is not the package's version: $changelog"
makes_working_sfx "$work/unpacked/usr/bin/stowly-mksfx" package
if command -v lintian >/dev/null; then
  lintian --fail-on error "$deb" >"$work/lintian" 2>&1 || fail "lintian: $(cat "$work/lintian")"
else
  echo "lintian is missing (scripts/setup.sh installs it): the package is not checked"
fi

# Installed with dpkg on Debian 11, which checks the dependencies; there the maker makes a
# self-extractor that unpacks the folder. The libraries the package needs beyond a minimal
# system are installed with it, from Debian 11's own packages that the build root keeps, as apt
# would fetch them.
root=$("$scripts/debian-root.sh" bullseye bullseye)
mkdir -p "$work/upper/tmp/debs" "$work/over" "$work/overlay-work"
cp "$deb" "$work/upper/tmp/debs/stowly.deb"
cp "$("$scripts/build-root.sh")"/opt/runtime-debs/*.deb "$work/upper/tmp/debs/"
cp -r "$work/content" "$work/upper/tmp/content"
unshare --mount --propagation private /bin/sh -euc '
  root=$1 work=$2
  mount -t overlay overlay -o "lowerdir=$root,upperdir=$work/upper,workdir=$work/overlay-work" "$work/over"
  mount -t proc proc "$work/over/proc"
  exec chroot "$work/over" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin STOWLY_DISPLAY=headless /bin/sh -euc "
    dpkg -i /tmp/debs/*.deb >/dev/null
    stowly-mksfx -o /tmp/sfx /tmp/content >/dev/null
    /tmp/sfx /AUTO /tmp/out 2>/dev/null"
' install-on-debian-11 "$root" "$work" >"$work/debian-11" 2>&1 || fail "on Debian 11: $(cat "$work/debian-11")"
diff -r "$work/content" "$work/upper/tmp/out" >/dev/null || fail "on Debian 11: other files unpacked"
echo "installed, packaged (lintian: $(command -v lintian >/dev/null && echo passed || echo missing)), installed on Debian 11"
