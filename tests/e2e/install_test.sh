#!/usr/bin/env bash
# Installed, the maker finds its stub and makes working self-extractors: once from a temporary
# prefix, once from the Debian package, whose dependencies are those of the maker alone.
#   install_test.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAILED: $*" >&2
  exit 1
}

mkdir -p "$work/content/docs/leer" "$work/content/docs/deeper"
printf 'eins\n' > "$work/content/eins.txt"
head -c 100000 /dev/urandom > "$work/content/docs/random.bin"
printf 'Grüße\n' > "$work/content/docs/deeper/grüße.txt"

# The installed maker, without --stub, packs the folder; the result unpacks it unattended.
makes_working_sfx() {
  local maker=$1 name=$2
  "$maker" --version | grep -q '^stowly-mksfx [0-9]' || fail "$name: no version from the maker"
  "$maker" -o "$work/$name-sfx" "$work/content" >/dev/null || fail "$name: the maker failed"
  "$work/$name-sfx" --version | grep -q '^stowly-sfx [0-9]' || fail "$name: no version from the stub"
  STOWLY_DISPLAY=headless STOWLY_TRANSCRIPT=/dev/null "$work/$name-sfx" /AUTO "$work/$name-out" </dev/null ||
    fail "$name: the self-extractor ended with $?"
  diff -r "$work/content" "$work/$name-out" >/dev/null || fail "$name: other files unpacked"
}

cmake --install "$build" --prefix "$work/prefix" >/dev/null
[ -x "$work/prefix/bin/stowly-mksfx" ] && [ -x "$work/prefix/lib/stowly/stowly-sfx" ] || fail "not installed as expected"
cmp -s "$build/bin/stowly-sfx" "$work/prefix/lib/stowly/stowly-sfx" || fail "the installed stub is not the released one"
for file in share/man/man1/stowly-mksfx.1.gz share/man/man1/stowly-sfx.1.gz share/bash-completion/completions/stowly-mksfx; do
  [ -s "$work/prefix/$file" ] || fail "$file is not installed"
done
makes_working_sfx "$work/prefix/bin/stowly-mksfx" prefix

(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" >/dev/null)
deb=$(ls "$work"/package/*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
for package in $(sed 's/([^)]*)//g; s/[,|]/ /g' <<<"$depends"); do
  case $package in
    libc6 | libgcc-s1 | libstdc++6 | zlib1g) ;;
    *) fail "the package depends on $package ($depends)" ;;
  esac
done
dpkg-deb -x "$deb" "$work/unpacked"
[ -x "$work/unpacked/usr/lib/stowly/stowly-sfx" ] || fail "the package holds no stub"
makes_working_sfx "$work/unpacked/usr/bin/stowly-mksfx" package
