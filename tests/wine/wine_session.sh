#!/usr/bin/env bash
# What the Windows tests run on, started once for the run and stopped at the
# end: a Wine prefix of the build's own, one Wine server (its error output in
# STATE/wineserver.log) and the Linux-side far ends of the test ports.
#   wine_session.sh start STATE COM_END PORT...   (PORT: com7 and the like)
#   wine_session.sh stop STATE
set -euo pipefail

action=$1
state=$2
export WINEPREFIX=$state/prefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko to offer

stop() {
  if [ -f "$state/com-end.pid" ]; then
    kill "$(cat "$state/com-end.pid")" 2>/dev/null || true
    rm -f "$state/com-end.pid"
  fi
  if [ -d "$WINEPREFIX" ]; then
    wineserver -k 2>>"$state/wineserver.log" || true
  fi
}

case $action in
start)
  com_end=$3
  shift 3
  mkdir -p "$state"
  stop
  : >"$state/wineserver.log"
  : >"$state/wineboot.log"
  if [ ! -x "$com_end" ]; then
    echo "no far end at $com_end: build the Linux tree first (VELK_HOST_BUILD_DIR)" >&2
    exit 1
  fi
  # The server stays until stopped, so every test program finds it running.
  mkdir -p "$WINEPREFIX"
  # Whatever stays behind holds none of the caller's output: ctest would wait for it.
  wineserver -p </dev/null >/dev/null 2>>"$state/wineserver.log"
  # The first program starts the prefix's services, whose device manager
  # makes its own COM links: ours come after it.
  wine wineboot -i </dev/null >>"$state/wineboot.log" 2>&1
  if ! "$com_end" --daemon "$state/com-end.pid" "$WINEPREFIX/dosdevices" "$@" </dev/null >/dev/null 2>"$state/com-end.log"; then
    cat "$state/com-end.log" >&2
    exit 1
  fi
  ;;
stop)
  stop
  ;;
*)
  echo "usage: $0 start STATE COM_END PORT... | stop STATE" >&2
  exit 2
  ;;
esac
