#!/usr/bin/env bash
# The manual pages and the maker's completion, written from the tables of --help, hold what
# --help says: every switch and option of both programs is in its page, stowly-sfx(1) in each
# language as --language gives its --help (English in man1, the others in LANGUAGE/man1), the
# pages format without a warning, and the completion offers the maker's options, files where an
# option takes a file here, the words an argument is one of (the architectures for --arch, the
# methods and levels, the languages), and nothing for the other arguments.
#   manuals_test.sh BIN_DIR MANUALS_DIR
set -euo pipefail
bin=$1
manuals=$2
fail() {
  echo "FAILED: $*" >&2
  exit 1
}

check_page() {
  local page=$1 help=$2 purpose=${3:-} warnings shown option
  [ -f "$page" ] || fail "$page is missing"
  warnings=$(zcat "$page" | groff -k -man -ww -z -Tutf8 2>&1)
  [ -z "$warnings" ] || fail "$page: $warnings"
  shown=$(zcat "$page" | groff -k -man -Tutf8 -P-cbou 2>/dev/null)
  for option in $(grep -oE '(^|[ ,])(--?[a-z0-9][a-z0-9-]*|/[A-Z?]+)' <<<"$help" | tr -d ' ,' | sort -u); do
    grep -qF -- "$option" <<<"$shown" || fail "$page does not name $option"
  done
  [ -z "$purpose" ] || tr -s ' \n' '  ' <<<"$shown" | grep -qF -- "$purpose" || fail "$page does not say \"$purpose\""
}
check_page "$manuals/man1/stowly-mksfx.1.gz" "$("$bin/stowly-mksfx" --help)"
# Each stub page speaks the language of its --help, whose first words are the page's too.
check_stub_page() {
  local help
  help=$("$bin/stowly-sfx" --language "$2" --help)
  check_page "$1" "$help" "$(head -1 <<<"$help" | cut -d' ' -f1-4)"
}
check_stub_page "$manuals/man1/stowly-sfx.1.gz" en
[ -f "$manuals/de/man1/stowly-sfx.1.gz" ] || fail "no German stowly-sfx(1)"
for pages in "$manuals"/*/man1; do
  check_stub_page "$pages/stowly-sfx.1.gz" "$(basename "$(dirname "$pages")")"
done

complete_words() {  # the words of a command line being typed, the last one unfinished
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMPREPLY=()
  _stowly_mksfx
  echo "${COMPREPLY[*]}"
}
# shellcheck source=/dev/null
source "$manuals/stowly-mksfx.bash"
cd "$(mktemp -d)"
trap 'rm -rf "$PWD"' EXIT
touch archive.zip stub-file
[ "$(complete_words stowly-mksfx --fo)" = "--folder --follow-links" ] || fail "options: $(complete_words stowly-mksfx --fo)"
[ "$(complete_words stowly-mksfx --stub stub)" = "stub-file" ] || fail "a file for --stub"
[ -z "$(complete_words stowly-mksfx --run "")" ] || fail "a command is offered files"
[ "$(complete_words stowly-mksfx --arch "")" = "x86_64 aarch64 arm64 windows-x86_64" ] || fail "the architectures: $(complete_words stowly-mksfx --arch "")"
[ "$(complete_words stowly-mksfx --arch a)" = "aarch64 arm64" ] || fail "the architectures with a"
[ "$(complete_words stowly-mksfx --language "")" = "de en auto" ] || fail "the languages: $(complete_words stowly-mksfx --language "")"
[ "$(complete_words stowly-mksfx -o out arch)" = "archive.zip" ] || fail "the input"
[ "$(complete_words stowly-mksfx --method z)" = "zstd" ] || fail "the methods: $(complete_words stowly-mksfx --method z)"
[ "$(complete_words stowly-mksfx --level "")" = "0 1 2 3 4 5 6 7 8 9" ] || fail "the levels"
[ "$(complete_words stowly-mksfx -9 --me)" = "--message --method" ] || fail "options behind a level"
echo "manuals: ok"
