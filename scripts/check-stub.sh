#!/usr/bin/env bash
# Fails when the stub is not a program for ARCH (x86_64 or aarch64), is larger than 800 KiB
# (every self-extractor carries it), or needs more of a system than glibc 2.17: a shared
# library besides glibc's own, a glibc symbol version newer than 2.17, or one of glibc's
# fortified functions (__*_chk), which musl's loader, standing in for glibc's, does not offer.
# Prints its size, the newest version and the libraries.
# For windows-x86_64: fails when the stub is no windowed x86-64 program, imports a library that
# is not the system's own, or is larger than 1 MiB.
#   scripts/check-stub.sh STUB [ARCH]
set -euo pipefail
stub=$1 arch=${2:-x86_64}
if [ "$arch" = windows-x86_64 ]; then
  name="stowly-sfx ($arch)"
  headers=$(x86_64-w64-mingw32-objdump -p "$stub")
  grep -q '^Magic[[:space:]]*020b' <<<"$headers" || { echo "$name is no 64-bit Windows program" >&2; exit 1; }
  grep -qi 'file format pei-x86-64' <<<"$(x86_64-w64-mingw32-objdump -f "$stub")" || { echo "$name is not for x86-64" >&2; exit 1; }
  grep -q '^Subsystem[[:space:]]*00000002' <<<"$headers" || { echo "$name is no windowed program" >&2; exit 1; }
  libraries=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers" | tr '\n' ' ')
  size=$(stat -c %s "$stub")
  echo "$name: $size bytes, imports $libraries"
  for library in $libraries; do
    case ${library,,} in
      kernel32.dll | user32.dll | gdi32.dll | advapi32.dll | shell32.dll | comctl32.dll | comdlg32.dll | msvcrt.dll) ;;
      *) echo "$name imports $library, which is not the system's own" >&2; exit 1 ;;
    esac
  done
  [ "$size" -le 1048576 ] || { echo "$name is larger than 1 MiB" >&2; exit 1; }
  exit 0
fi
case $arch in
  x86_64) machine="Advanced Micro Devices X86-64" ;;
  aarch64) machine=AArch64 ;;
  *) echo "check-stub.sh: unknown architecture $arch" >&2; exit 2 ;;
esac
name="stowly-sfx ($arch)"
found=$(readelf -h "$stub" | sed -n 's/^ *Machine: *//p')
if [ "$found" != "$machine" ]; then
  echo "$name is a program for $found" >&2
  exit 1
fi
symbols=$(readelf --dyn-syms -W "$stub")
newest=$(grep -o '@GLIBC_[0-9.]*' <<<"$symbols" | tr -d @ | sort -u -V | tail -n 1)
needed=$(readelf -d "$stub" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')
size=$(stat -c %s "$stub") largest=$((800 * 1024))
echo "$name: $size bytes, newest symbol version $newest, needs $needed"
if [ "$size" -gt "$largest" ]; then
  echo "$name has $size bytes, more than the $largest it may have" >&2
  exit 1
fi
if [ "$(printf '%s\n' "$newest" GLIBC_2.17 | sort -V | tail -n 1)" != GLIBC_2.17 ]; then
  echo "$name references $newest, newer than GLIBC_2.17" >&2
  exit 1
fi
for library in $needed; do
  case $library in
    libc.so.6 | libm.so.6 | libdl.so.2 | libpthread.so.0 | librt.so.1 | ld-linux*.so.*) ;;
    *) echo "$name needs $library, which not every system has" >&2; exit 1 ;;
  esac
done
# __stack_chk_fail is no fortified function: every C library has it.
fortified=$(grep -o ' __[a-z0-9_]*_chk@' <<<"$symbols" | grep -v __stack_chk_fail | tr -d ' @' | sort -u | tr '\n' ' ' || true)
if [ -n "$fortified" ]; then
  echo "$name references fortified functions that only glibc has: $fortified" >&2
  exit 1
fi
