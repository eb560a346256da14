#!/bin/bash
# SPDX-License-Identifier: MIT
# The window menu under a screen reader, on a real X server: a session bus and
# an accessibility bus of the test's own, a reader listening on them (showing
# events, and every key, which it holds a while), velk, and keys from xdotool.
# Alt+Space must leave the menu open, and its mnemonic must choose an entry.
# Exits 77 (skipped) only when the buses cannot be started.
# Usage: screen_reader_test.sh VELK LISTENER
set -u
velk=$1
listener=$2
tmp=$(mktemp -d "${TMPDIR:-/tmp}/velk-a11y-test.XXXXXX") || exit 1
chmod 700 "$tmp"
pids=()
cleanup() {
  # velk with a modal window open outlives SIGTERM
  for p in "${pids[@]}"; do kill -KILL "$p" 2>/dev/null; done
  # The launcher's own bus daemon outlives the launcher; it, like everything
  # this test started, names the temporary folder on its command line.
  pkill -KILL -f -- "$tmp/" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  echo "--- what the reader heard:" >&2
  cat "$tmp/heard" >&2
  exit 1
}
skip() { echo "SKIP: $*" >&2; exit 77; }

[ -n "${DISPLAY:-}" ] || fail "no X server (run under xvfb-run)"
export HOME=$tmp XDG_CONFIG_HOME=$tmp/config XDG_RUNTIME_DIR=$tmp QT_QPA_PLATFORM=xcb
unset QT_ACCESSIBILITY QT_LINUX_ACCESSIBILITY_ALWAYS_ON

dbus-daemon --session --fork --print-address=3 --print-pid=4 3>"$tmp/bus" 4>"$tmp/bus.pid" \
  || skip "dbus-daemon could not start a session bus"
pids+=("$(cat "$tmp/bus.pid")")
DBUS_SESSION_BUS_ADDRESS=$(head -1 "$tmp/bus")
export DBUS_SESSION_BUS_ADDRESS
launcher=/usr/libexec/at-spi-bus-launcher
[ -x "$launcher" ] || skip "$launcher is missing (at-spi2-core)"
"$launcher" --launch-immediately >"$tmp/launcher.log" 2>&1 &
pids+=($!)

: >"$tmp/heard"
/usr/bin/python3 "$listener" "$tmp/heard" 60 2>"$tmp/listener.err" &
pids+=($!)
for _ in $(seq 100); do
  grep -q '^ready' "$tmp/heard" && break
  kill -0 "${pids[-1]}" 2>/dev/null || break
  sleep 0.1
done
if ! grep -q '^ready' "$tmp/heard"; then
  if grep -q "ModuleNotFoundError\|ValueError: Namespace" "$tmp/listener.err"; then
    fail "the listener cannot run: $(cat "$tmp/listener.err")"
  fi
  skip "the accessibility bus did not start: $(tail -3 "$tmp/listener.err" "$tmp/launcher.log")"
fi

"$velk" >"$tmp/velk.log" 2>&1 &
pids+=($!)
win=$(timeout 20 xdotool search --sync --onlyvisible --class velk | head -1)
[ -n "$win" ] || fail "no velk window: $(cat "$tmp/velk.log")"
xdotool windowfocus --sync "$win" || fail "cannot focus the window"
# Wait till the reader knows the window's controls, as one would have by now.
sleep 1

menu_open() { grep '^object:state-changed:showing . popup menu' "$tmp/heard" | tail -1 | grep -q 'showing 1'; }
xdotool key alt+space
for _ in $(seq 30); do menu_open && break; sleep 0.1; done
menu_open || fail "Alt+Space did not open the window menu"
sleep 1.5
menu_open || fail "the window menu closed by itself"

# The entry's mnemonic chooses it: the port map's window opens.
xdotool key p
# Asked again until it is there: the closing menu's window may go while a
# search walks the windows, and the search then ends with an X error.
port_map_open() { xdotool search --onlyvisible --name 'ﾎﾟｰﾄ設定' >/dev/null 2>&1; }
for _ in $(seq 100); do port_map_open && break; sleep 0.1; done
port_map_open || fail "P in the window menu did not open the port map"
echo "the menu stayed open and P chose its entry"
