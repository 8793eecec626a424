#!/usr/bin/env bash
# The layer check passes on the tree as it is, and fails on a copy where a lower layer includes
# a header of a higher one, naming the file and the include.
set -eu
source=$1
check=$source/scripts/check-layers.py
"$check" "$source"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp -r "$source/src" "$source/CMakeLists.txt" "$dir/"
echo '#include "ui/meter.h"' >> "$dir/src/extract/walker.cpp"
if "$check" "$dir" > "$dir/out"; then echo "a planted include of ui in extract passed"; exit 1; fi
grep -q 'src/extract/walker.cpp:.*extract includes ui/meter.h' "$dir/out"
echo "layers: ok"
