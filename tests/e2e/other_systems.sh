# Sourced by the tests that run self-extractors on other systems than this one.

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

#   make_self_extractors WORK MAKER [OPTION...]
# WORK/content (a random file, a German name, folders) in WORK/sfx, and encrypted with the
# password of WORK/script in WORK/encrypted-sfx; WORK/expected lists the files.
make_self_extractors() {
  local work=$1 maker=$2
  shift 2
  mkdir -p "$work/content/docs/deeper"
  printf 'one\n' >"$work/content/one.txt"
  head -c 200000 /dev/urandom >"$work/content/docs/random.bin"
  printf 'Grüße\n' >"$work/content/docs/deeper/grüße.txt"
  (cd "$work/content" && zip -q -r ../archive.zip . && find . -type f | sort >../expected)
  "$maker" "$@" -o "$work/sfx" "$work/archive.zip" >/dev/null
  (cd "$work/content" && zip -q -r -e -P 'pw 9' ../encrypted.zip .)
  "$maker" "$@" -o "$work/encrypted-sfx" "$work/encrypted.zip" >/dev/null
  printf 'type 402 pw 9\nkey Enter\n' >"$work/script"
}

#   extracted_all WORK FOLDER WHAT
# Fails unless FOLDER holds exactly WORK/content.
extracted_all() {
  (cd "$2" && find . -type f | sort) | cmp -s - "$1/expected" || fail "$3: other files"
  diff -r "$1/content" "$2" >/dev/null || fail "$3: other contents"
}

#   dialog_in_tmux SOCKET TRANSCRIPT COMMAND...
# Runs COMMAND in a tmux pane of 100x30 columns, waits until the dialog is up by TRANSCRIPT
# (the file COMMAND's STOWLY_TRANSCRIPT writes), prints the screen, presses Escape and waits
# for the run to end.
dialog_in_tmux() {
  local socket=$1 transcript=$2 screen
  shift 2
  rm -f "$transcript"
  tmux -L "$socket" new-session -d -s t -x 100 -y 30 "$(printf '%q ' "$@"); sleep 5"
  for _ in $(seq 100); do
    grep -q '^dialog ' "$transcript" 2>/dev/null && break
    sleep 0.1
  done
  sleep 0.3
  screen=$(tmux -L "$socket" capture-pane -t t -p)
  tmux -L "$socket" send-keys -t t Escape
  for _ in $(seq 100); do
    grep -q '^exit ' "$transcript" 2>/dev/null && break
    sleep 0.1
  done
  tmux -L "$socket" kill-server 2>/dev/null || true
  printf '%s\n' "$screen"
}
