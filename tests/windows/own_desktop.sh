#!/usr/bin/env bash
# own_desktop.sh COMMAND... - runs a window test with Wine's prefix
# (DEMOS_WINE_PREFIX) to itself: whatever Wine still runs there is ended
# first, and again when the test is done. Wine's desktop belongs to the X
# display of the first program that opens a window in a prefix, and the
# prefix's programs hang once that display has gone: each test's Xvfb gets a
# desktop of its own. The tests that use it take turns (CTest's RESOURCE_LOCK).
set -uo pipefail
wineserver=/usr/lib/wine/wineserver
if [ ! -x "$wineserver" ]; then
  echo "own_desktop.sh: $wineserver is missing (Debian package wine64: apt-get install wine64)" >&2
  exit 1
fi
export WINEPREFIX=${DEMOS_WINE_PREFIX:?own_desktop.sh: DEMOS_WINE_PREFIX is not set}
end_wine() { [ -d "$WINEPREFIX" ] && "$wineserver" -k 2>/dev/null; "$wineserver" -w 2>/dev/null; true; }
end_wine
"$@"
status=$?
end_wine
exit $status
