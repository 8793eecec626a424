#!/usr/bin/env bash
# The Wine prefix that the Wine tests of one test run share, made anew for it, with its server
# kept running meanwhile (ended at the stop), so that no test waits for a prefix or a server of its own; and the X
# server (Xvfb) of the run's dialog tests, which the prefix's desktop is made on: Wine makes no
# window on a desktop it first made without one. Its display is in PREFIX/x-display.
#   wine_prefix.sh PREFIX start   (exit 77 where Wine is not installed: the Wine tests skip)
#   wine_prefix.sh PREFIX stop
set -euo pipefail
prefix=$1
export WINEPREFIX=$prefix WINEDEBUG=-all
stop_x_server() {
  if [ -f "$prefix/x-server" ]; then kill "$(cat "$prefix/x-server")" 2>/dev/null || true; fi
}
case $2 in
  start)
    command -v wine >/dev/null || { echo "wine is not installed (scripts/setup.sh installs it)"; exit 77; }
    # A server left by a run that did not come to its stop would serve no one once its prefix
    # is made anew: ended first.
    if [ -d "$prefix" ]; then wineserver -k 2>/dev/null || true; fi
    stop_x_server
    rm -rf "$prefix"
    mkdir -p "$prefix"
    unset DISPLAY
    if command -v Xvfb >/dev/null; then
      # The server names its display on the descriptor; the outputs are not the test's, or
      # ctest would wait for them to close.
      Xvfb -displayfd 3 -dpi 96 -screen 0 1024x768x24 -nolisten tcp 3>"$prefix/x-display" </dev/null >/dev/null 2>&1 &
      echo $! >"$prefix/x-server"
      for _ in $(seq 100); do [ -s "$prefix/x-display" ] && break; sleep 0.05; done
      export DISPLAY=":$(head -n 1 "$prefix/x-display")"
      echo "$DISPLAY" >"$prefix/x-display"
    fi
    # Kept for five minutes after its last program: long enough for the gaps between the Wine
    # tests, short enough that a run broken off leaves no server for long.
    wineserver -p300 </dev/null >/dev/null 2>&1
    wineboot -i </dev/null >/dev/null 2>&1
    ;;
  stop)
    if command -v wineserver >/dev/null; then wineserver -k 2>/dev/null || true; fi
    stop_x_server
    rm -rf "$prefix"
    ;;
esac
