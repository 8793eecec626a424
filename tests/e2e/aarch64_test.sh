#!/usr/bin/env bash
# The aarch64 self-extractor where it will run, as far as this machine can tell: under
# qemu-user, with the libraries of a minimal Debian 11 arm64 root (debootstrap's first stage,
# made once, kept in /var/cache/stowly/roots). It extracts unattended, an encrypted archive
# too, starts its run-after command, and shows its dialog in a terminal.
#   aarch64_test.sh BIN_DIR     exit 77 (skipped) without qemu-aarch64-static
set -euo pipefail
bin=$1
scripts=$(cd "$(dirname "$0")/../../scripts" && pwd)
source "$(dirname "$0")/other_systems.sh"
if ! command -v qemu-aarch64-static >/dev/null; then
  echo "qemu-aarch64-static is missing (scripts/setup.sh installs it): the aarch64 self-extractor is not run"
  exit 77
fi
"$scripts/check-stub.sh" "$bin/stowly-sfx-aarch64" aarch64
root=$("$scripts/debian-root.sh" bullseye bullseye-arm64 "" --arch=arm64 --foreign)

work=$(mktemp -d)
socket=stowly-aarch64-$$
trap 'tmux -L "$socket" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
make_self_extractors "$work" "$bin/stowly-mksfx" --arch aarch64
mkdir "$work/command"
printf '#!/bin/sh\necho "$1" >ran.txt\n' >"$work/command/ran.sh"
chmod +x "$work/command/ran.sh"
"$bin/stowly-mksfx" --arch aarch64 --run './ran.sh done' -o "$work/command-sfx" "$work/command" >/dev/null
run() { STOWLY_DISPLAY=headless qemu-aarch64-static -L "$root" "$@" 2>"$work/transcript"; }

run "$work/sfx" /AUTO "$work/plain" || fail "/AUTO ended with $?: $(cat "$work/transcript")"
extracted_all "$work" "$work/plain" plain
STOWLY_SCRIPT="$work/script" run "$work/encrypted-sfx" /AUTO "$work/decrypted" ||
  fail "/AUTO (encrypted) ended with $?: $(cat "$work/transcript")"
extracted_all "$work" "$work/decrypted" encrypted
# The command is a program of this machine, which runs without qemu.
run "$work/command-sfx" /AUTO "$work/command-out" || fail "/AUTO (a command after) ended with $?: $(cat "$work/transcript")"
for _ in $(seq 50); do [ -s "$work/command-out/ran.txt" ] && break; sleep 0.1; done
grep -qx done "$work/command-out/ran.txt" 2>/dev/null || fail "the run-after command did not run: $(cat "$work/transcript")"

screen=$(dialog_in_tmux "$socket" "$work/dialog" env TERM=screen STOWLY_TRANSCRIPT="$work/dialog" \
  qemu-aarch64-static -L "$root" "$work/encrypted-sfx")
grep -q 'Unzip-Verzeichnis:' <<<"$screen" || fail "no dialog in the terminal: $screen"
grep -q '^exit 1' "$work/dialog" || fail "the dialog did not end: $(cat "$work/dialog")"
echo "aarch64 under qemu: extracts, decrypts, runs the command after, shows the dialog"
