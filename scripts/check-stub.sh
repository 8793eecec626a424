#!/usr/bin/env bash
# Fails when the stub needs more of a system than glibc 2.17: a shared library besides glibc's
# own, or a glibc symbol version newer than 2.17. Prints its size, the newest version and the
# libraries.
set -euo pipefail
stub=$1
newest=$(objdump -T "$stub" | grep -o 'GLIBC_[0-9.]*' | sort -u -V | tail -n 1)
needed=$(readelf -d "$stub" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')
echo "stowly-sfx: $(stat -c %s "$stub") bytes, newest symbol version $newest, needs $needed"
if [ "$(printf '%s\n' "$newest" GLIBC_2.17 | sort -V | tail -n 1)" != GLIBC_2.17 ]; then
  echo "stowly-sfx references $newest, newer than GLIBC_2.17" >&2
  exit 1
fi
for library in $needed; do
  case $library in
    libc.so.6 | libm.so.6 | libdl.so.2 | libpthread.so.0 | librt.so.1 | ld-linux*.so.*) ;;
    *) echo "stowly-sfx needs $library, which not every system has" >&2; exit 1 ;;
  esac
done
