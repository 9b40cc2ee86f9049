#!/usr/bin/env bash
# wine_run.sh PROGRAM.exe [arguments] - runs a Windows program of the cross
# build under Wine, as a native one runs: its standard streams are ours, its
# exit code is ours, and Wine says nothing of its own.
#
# The Wine prefix (Wine's C: drive and registry) is DEMOS_WINE_PREFIX, else
# wine-prefix in the build folder that holds the program (the nearest folder
# above it with a CMakeCache.txt), else beside the program; it is made on first use,
# without a display (so no dialog can wait for an answer), and without Wine's
# .NET and HTML engines, which nothing here needs and which Wine would offer
# to download. Concurrent first calls wait for one another.
#
# wine_run.sh --lasting-server / --end-server: starts the prefix's Wine
# server to stay until it is ended, and ends it. A server left to itself
# ends 3 s after its last program, and a program that starts as it ends
# fails at once ("wine client error:0: recvmsg: Connection reset by peer"):
# a test run keeps one server from its first program to its last.
set -euo pipefail
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
if [ ! -x "$wine" ]; then
  echo "wine_run.sh: $wine is missing (Debian package wine64: apt-get install wine64)" >&2
  exit 127
fi
program=$1
shift
case $program in
  --lasting-server | --end-server)
    if [ -z "${DEMOS_WINE_PREFIX:-}" ]; then
      echo "wine_run.sh $program: DEMOS_WINE_PREFIX names no prefix" >&2
      exit 2
    fi ;;
esac
if [ -z "${DEMOS_WINE_PREFIX:-}" ]; then
  folder=$(cd "$(dirname -- "$program")" && pwd)
  build=$folder
  while [ "$build" != / ] && [ ! -f "$build/CMakeCache.txt" ]; do build=$(dirname "$build"); done
  [ -f "$build/CMakeCache.txt" ] || build=$folder
  DEMOS_WINE_PREFIX=$build/wine-prefix
fi
export DEMOS_WINE_PREFIX WINEPREFIX=$DEMOS_WINE_PREFIX
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml=${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
if [ ! -f "$WINEPREFIX/.made" ]; then
  mkdir -p "$WINEPREFIX"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/.made" ]; then
      env -u DISPLAY -u WAYLAND_DISPLAY "$wine" wineboot --init >/dev/null 2>&1 || true
      env -u DISPLAY -u WAYLAND_DISPLAY "$wineserver" --wait || true
      [ -f "$WINEPREFIX/system.reg" ] || { echo "wine_run.sh: Wine could not make $WINEPREFIX" >&2; exit 1; }
      touch "$WINEPREFIX/.made"
    fi
  ) 9>"$WINEPREFIX.lock"
fi
end_server() {
  "$wineserver" --kill 2>/dev/null || true
  "$wineserver" --wait
}
case $program in
  # One still about (the build's listing of the tests leaves one for 3 s)
  # would refuse a second: it is ended first. Wine's own background
  # programs (services.exe and those it starts) live as long as the server
  # and keep the streams of the program they started with, so they start
  # here, on none: held streams would hold up whoever waits for their end
  # (CTest waits so for every test's).
  --lasting-server)
    end_server
    "$wineserver" --persistent </dev/null >/dev/null 2>&1
    exec "$wine" cmd.exe /c exit </dev/null >/dev/null 2>&1 ;;
  --end-server) end_server; exit ;;
esac
exec "$wine" "$program" "$@"
