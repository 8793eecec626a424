#!/usr/bin/env bash
# The filter decodes a raw stream to standard output and fails with the result's name or a
# failed write; the stub's settings (a script that does not exist) do not concern it.
set -eu
filter=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
head -c 300000 /dev/urandom > "$dir/data"
python3 -c "import sys,zlib; c=zlib.compressobj(9, zlib.DEFLATED, -15); sys.stdout.buffer.write(c.compress(open(sys.argv[1],'rb').read())+c.flush())" "$dir/data" > "$dir/raw"
STOWLY_SCRIPT="$dir/missing" "$filter" < "$dir/raw" > "$dir/out"
cmp "$dir/data" "$dir/out"
if printf '\x07' | "$filter" > /dev/null 2> "$dir/err"; then echo "a bad stream passed"; exit 1; fi
grep -q InflateBadCode "$dir/err"
if "$filter" < "$dir/raw" > /dev/full 2> "$dir/err"; then echo "a failed write passed"; exit 1; fi
grep -q "write failed" "$dir/err"
echo "inflate filter: ok"
