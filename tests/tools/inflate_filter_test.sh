#!/usr/bin/env bash
# The filter decodes a raw stream to standard output and fails with the result's name.
set -eu
filter=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
head -c 300000 /dev/urandom > "$dir/data"
python3 -c "import sys,zlib; c=zlib.compressobj(9, zlib.DEFLATED, -15); sys.stdout.buffer.write(c.compress(open(sys.argv[1],'rb').read())+c.flush())" "$dir/data" > "$dir/raw"
STOWLY_TRANSCRIPT=/dev/null "$filter" < "$dir/raw" > "$dir/out"
cmp "$dir/data" "$dir/out"
if printf '\x07' | "$filter" > /dev/null 2> "$dir/err"; then echo "a bad stream passed"; exit 1; fi
grep -q InflateBadCode "$dir/err"
echo "inflate filter: ok"
