#!/usr/bin/env bash
# The Wine prefix that the Wine tests of one test run share, made anew for it and its server
# kept running meanwhile, so that no test waits for a prefix or a server of its own:
#   wine_prefix.sh PREFIX start   (exit 77 where Wine is not installed: the Wine tests skip)
#   wine_prefix.sh PREFIX stop
set -euo pipefail
prefix=$1
export WINEPREFIX=$prefix WINEDEBUG=-all
case $2 in
  start)
    command -v wine >/dev/null || { echo "wine is not installed (scripts/setup.sh installs it)"; exit 77; }
    rm -rf "$prefix"
    mkdir -p "$prefix"
    # Without an X server: the headless tests have none, and the prefix needs none.
    env -u DISPLAY wineboot -i >/dev/null 2>&1
    wineserver -p
    ;;
  stop)
    if command -v wineserver >/dev/null; then wineserver -k 2>/dev/null || true; fi
    rm -rf "$prefix"
    ;;
esac
