#!/bin/sh
# One Wine session for all of the runner's tests: "start" makes the prefix when it is missing and
# keeps one wineserver running, "stop" ends it. WINEPREFIX comes from the test's environment.
set -eu
case "$1" in
start)
  [ -n "${DISPLAY:-}" ] || { echo "wine-session: no DISPLAY; run the tests on a (virtual) display" >&2; exit 1; }
  mkdir -p "$WINEPREFIX"
  # A server left by an interrupted run would not be the one started here.
  wineserver -k >/dev/null 2>&1 || true
  # Persistent until "stop", detached from ctest's output; the prefix is made with it.
  wineserver -p >/dev/null 2>&1 </dev/null
  # Makes the prefix when it is missing and starts Wine's own services (the desktop and the
  # service manager) here, with their output away from ctest's, which would otherwise wait for them.
  if [ -f "$WINEPREFIX/system.reg" ]; then
    wine wineboot >/dev/null 2>&1 </dev/null
  else
    wine wineboot -i >/dev/null 2>&1 </dev/null
  fi
  ;;
stop)
  wineserver -k >/dev/null 2>&1 || true
  ;;
esac
