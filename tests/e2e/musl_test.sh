#!/usr/bin/env bash
# The x86-64 self-extractor on a musl system with a glibc compatibility layer, as Alpine's
# gives it: a root holding nothing but musl's loader, under the names of glibc's
# (/lib64/ld-linux-x86-64.so.2, where programs look for the loader, and
# /lib/ld-linux-x86-64.so.2, where musl looks for the library of that name). There it
# extracts unattended and shows its dialog in a terminal, with the built-in terminal entry.
#   musl_test.sh BIN_DIR     exit 77 (skipped) without Debian's musl
set -euo pipefail
bin=$1
source "$(dirname "$0")/other_systems.sh"
loader=/usr/lib/x86_64-linux-musl/libc.so
if [ ! -f "$loader" ]; then
  echo "musl is missing (scripts/setup.sh installs it): the self-extractor is not run on musl"
  exit 77
fi

work=$(mktemp -d)
socket=stowly-musl-$$
trap 'tmux -L "$socket" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
make_self_extractors "$work" "$bin/stowly-mksfx"
root=$work/root
mkdir -p "$root/lib64" "$root/lib" "$root/tmp" "$root/proc" "$root/place"
cp "$loader" "$root/lib64/ld-linux-x86-64.so.2"
ln -s /lib64/ld-linux-x86-64.so.2 "$root/lib/ld-linux-x86-64.so.2"
cp "$work/sfx" "$work/encrypted-sfx" "$work/script" "$root/place/"
# The root has no shell: the environment is set out here, and chroot starts the stub itself.
cat >"$work/in-root" <<SCRIPT
#!/bin/sh
exec unshare --mount --propagation private /bin/sh -c 'mount -t proc proc "$root/proc" && exec /usr/bin/env -i "\$@"' in-root "\$@"
SCRIPT
chmod +x "$work/in-root"
in_root() { "$work/in-root" "$@"; }

in_root STOWLY_DISPLAY=headless /usr/sbin/chroot "$root" /place/sfx /AUTO /plain 2>"$work/transcript" ||
  fail "/AUTO ended with $?: $(cat "$work/transcript")"
extracted_all "$work" "$root/plain" plain
in_root STOWLY_DISPLAY=headless STOWLY_SCRIPT=/place/script /usr/sbin/chroot "$root" /place/encrypted-sfx /AUTO /decrypted \
  2>"$work/transcript" || fail "/AUTO (encrypted) ended with $?: $(cat "$work/transcript")"
extracted_all "$work" "$root/decrypted" encrypted

screen=$(dialog_in_tmux "$socket" "$root/dialog" "$work/in-root" TERM=screen STOWLY_TRANSCRIPT=/dialog \
  /usr/sbin/chroot "$root" /place/sfx)
grep -q 'Unzip-Verzeichnis:' <<<"$screen" || fail "no dialog in the terminal: $screen"
grep -q '^exit 1' "$root/dialog" || fail "the dialog did not end: $(cat "$root/dialog")"
echo "musl: extracts, decrypts, shows the dialog"
