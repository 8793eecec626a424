#!/usr/bin/env bash
# Builds the programs and their manual pages (so that the README's install and package commands
# work right after it), wraps the bundled sample folder into a self-extractor and runs it
# unattended into a fresh folder, showing what a user would have seen.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)" --target stowly-sfx stowly-mksfx manuals
work=$(mktemp -d)
(cd samples/folder && zip -q -r "$work/sample.zip" .)
build/bin/stowly-mksfx --folder "$work/extracted" --message "Stowly Self-Extractor: sample archive" \
  -o "$work/sample-sfx" "$work/sample.zip"
echo "Self-extractor: $work/sample-sfx"
STOWLY_DISPLAY=headless STOWLY_TRANSCRIPT=/dev/stdout "$work/sample-sfx" /AUTO
echo "Extracted:"
(cd "$work/extracted" && find . -type f | sort)
