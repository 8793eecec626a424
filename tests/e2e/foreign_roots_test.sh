#!/usr/bin/env bash
# The released self-extractor where it will run: copied into minimal Debian 11 and 12 roots
# (made once, kept in /var/cache/stowly/roots), it extracts unattended with and without /proc,
# an encrypted archive too (decrypted ahead on its second thread), and shows its dialog in a
# terminal there, also one whose TERM no terminfo entry names.
#   foreign_roots_test.sh BIN_DIR
set -euo pipefail
bin=$1
scripts=$(cd "$(dirname "$0")/../../scripts" && pwd)
source "$(dirname "$0")/other_systems.sh"
"$scripts/check-stub.sh" "$bin/stowly-sfx"

work=$(mktemp -d)
socket=stowly-roots-$$
places=()
cleanup() {
  tmux -L "$socket" kill-server 2>/dev/null || true
  rm -rf "$work" "${places[@]}"
}
trap cleanup EXIT
make_self_extractors "$work" "$bin/stowly-mksfx"

# Runs a command in the root: with /proc mounted (proc), without (noproc), or with /proc and
# no terminfo entry at all (bare). The mounts end with their namespace, also on a failure.
cat >"$work/in-root" <<'SCRIPT'
#!/bin/sh
root=$1 mode=$2
shift 2
exec unshare --mount --propagation private /bin/sh -c '
  root=$1 mode=$2; shift 2
  if [ "$mode" != noproc ]; then mount -t proc proc "$root/proc"; fi
  if [ "$mode" = bare ]; then
    for d in etc/terminfo lib/terminfo usr/lib/terminfo usr/share/terminfo; do
      if [ -d "$root/$d" ]; then mount -t tmpfs none "$root/$d"; fi
    done
  fi
  exec chroot "$root" /usr/bin/env -i PATH=/usr/bin:/bin "$@"' in-root "$root" "$mode" "$@"
SCRIPT
chmod +x "$work/in-root"
in_root() { "$work/in-root" "$@"; }

extracts_all() {
  local root=$1 place=$2 proc=$3 how=$4 out=out-$3-$4
  case $how in
    path) in_root "$root" "$proc" PATH="$place:/usr/bin:/bin" STOWLY_DISPLAY=headless sfx /AUTO "$place/$out" ;;
    encrypted) in_root "$root" "$proc" STOWLY_DISPLAY=headless STOWLY_SCRIPT="$place/script" "$place/encrypted-sfx" /AUTO "$place/$out" ;;
    *) in_root "$root" "$proc" STOWLY_DISPLAY=headless "$place/sfx" /AUTO "$place/$out" ;;
  esac 2>"$work/transcript" || fail "$root: /AUTO ($proc, $how) ended with $?: $(cat "$work/transcript")"
  extracted_all "$work" "$root$place/$out" "$root ($proc, $how)"
}

# The dialog in a tmux pane with this TERM, then Escape: it closes without a run, exit 1.
shows_dialog() {
  local root=$1 place=$2 mode=$3 term=$4 screen
  screen=$(dialog_in_tmux "$socket" "$root$place/transcript" \
    "$work/in-root" "$root" "$mode" TERM="$term" STOWLY_TRANSCRIPT="$place/transcript" "$place/sfx")
  grep -q 'Unzip-Verzeichnis:' <<<"$screen" || fail "$root: no dialog with TERM=$term ($mode): $screen"
  grep -q '^exit 1' "$root$place/transcript" || fail "$root: TERM=$term did not end: $(cat "$root$place/transcript")"
}

roots=()
for suite in bullseye bookworm; do
  "$scripts/debian-root.sh" "$suite" "$suite" >/dev/null &
done
wait
for suite in bullseye bookworm; do
  root=$("$scripts/debian-root.sh" "$suite" "$suite")
  place=$(mktemp -d -p "$root/tmp" stowly-test.XXXXXX)
  places+=("$place")
  cp "$work/sfx" "$work/encrypted-sfx" "$work/script" "$place/"
  place=${place#"$root"}
  for proc in proc noproc; do extracts_all "$root" "$place" "$proc" slash; done
  extracts_all "$root" "$place" noproc path
  extracts_all "$root" "$place" proc encrypted
  # Without /proc and with an argv[0] that leads nowhere, the file is named as unreadable.
  if in_root "$root" noproc STOWLY_DISPLAY=headless /bin/bash -c "exec -a nowhere $place/sfx /AUTO $place/x" \
    2>"$work/transcript"; then fail "$root: a run without its file succeeded"; fi
  grep -q 'eigene Datei nicht zum Lesen' "$work/transcript" || fail "$root: $(cat "$work/transcript")"
  shows_dialog "$root" "$place" proc screen
  shows_dialog "$root" "$place" proc stowly-unknown-terminal  # vt100's entry
  shows_dialog "$root" "$place" bare stowly-unknown-terminal  # the built-in entry
  echo "$suite: extracts with and without /proc, decrypts, shows the dialog"
done
