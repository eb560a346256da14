#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What the Windows tests run on, started once for the run and stopped at the
# end: a Wine prefix of the build's own, one Wine server (its error output in
# STATE/wineserver.log), the simulated board and the far ends that the tests
# drive, each on the Linux side of a COM port of the prefix.
#   wine_session.sh start STATE HOST_BUILD BOARD_PORT FAR_PORT...
#     HOST_BUILD: the Linux build holding velk-sim and velk-com-end;
#     BOARD_PORT: n of the COMn where velk-sim answers; FAR_PORT: the same
#     for velk-com-end
#   wine_session.sh stop STATE
set -euo pipefail

action=$1
state=$2
export WINEPREFIX=$state/prefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko to offer

stop() {
  for name in com-end velk-sim; do
    if [ -f "$state/$name.pid" ]; then
      kill "$(cat "$state/$name.pid")" 2>/dev/null || true
      rm -f "$state/$name.pid"
    fi
  done
  if [ -d "$WINEPREFIX" ]; then
    wineserver -k 2>>"$state/wineserver.log" || true
  fi
}

case $action in
start)
  host=$3
  board_port=$4
  shift 4
  for program in velk-sim velk-com-end; do
    if [ ! -x "$host/$program" ]; then
      echo "no $host/$program: build the Linux tree first (VELK_HOST_BUILD_DIR)" >&2
      exit 1
    fi
  done
  mkdir -p "$state"
  stop
  : >"$state/wineserver.log"
  : >"$state/wineboot.log"
  # A new prefix (or one of another Wine version) is made first, under a
  # server of its own: wineboot returns before the prefix's services have
  # finished setting it up, which would go on beside the first tests and
  # slow them down; it is made once that server has gone.
  version=$(wine --version)
  if [ ! -d "$WINEPREFIX" ] || [ "$(cat "$state/wine-version" 2>/dev/null)" != "$version" ]; then
    rm -rf "$WINEPREFIX" "$state/wine-version"
    mkdir -p "$WINEPREFIX"
    wine wineboot -i </dev/null >>"$state/wineboot.log" 2>&1
    wineserver -w 2>>"$state/wineserver.log"
    echo "$version" >"$state/wine-version"
  fi
  # The server stays until stopped, so every test program finds it running.
  # Whatever stays behind holds none of the caller's output: ctest would wait for it.
  wineserver -p </dev/null >/dev/null 2>>"$state/wineserver.log"
  # The first program starts the prefix's services, whose device manager
  # makes its own COM links: ours come after it.
  wine wineboot -i </dev/null >>"$state/wineboot.log" 2>&1
  # The window templates' face is not in a Wine prefix: it stands for the
  # IPA P Gothic that the Linux window uses too (fonts-ipafont-gothic), or
  # the Japanese texts would be drawn in a face without their glyphs.
  # regedit reads non-ASCII names from a UTF-16 file only.
  {
    printf '\xff\xfe'
    printf '%s\r\n' 'Windows Registry Editor Version 5.00' '' \
      '[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes]' \
      '"ＭＳ Ｐゴシック"="IPAPGothic"' '"MS PGothic"="IPAPGothic"' | iconv -f UTF-8 -t UTF-16LE
    # On Windows a serial driver names its ports under SERIALCOMM, where the
    # device list looks; Wine names there only the ports it found itself, not
    # the links below. The key is volatile: it lasts as long as this server.
    {
      printf '%s\r\n' '' '[HKEY_LOCAL_MACHINE\HARDWARE\DEVICEMAP\SERIALCOMM]'
      for port in "$board_port" "$@"; do printf '"\\\\Device\\\\VelkCom%s"="COM%s"\r\n' "$port" "$port"; done
    } | iconv -f UTF-8 -t UTF-16LE
  } >"$state/fonts.reg"
  wine regedit /S "$state/fonts.reg" </dev/null >>"$state/wineboot.log" 2>&1

  links=()
  for port in "$@"; do links+=("com$port"); done
  if ! "$host/velk-com-end" --daemon "$state/com-end.pid" "$WINEPREFIX/dosdevices" "${links[@]}" \
      </dev/null >/dev/null 2>"$state/com-end.log"; then
    cat "$state/com-end.log" >&2
    exit 1
  fi

  # velk-sim prints its terminal's path once the link is in place. No noise:
  # the same level gives the same reading, whose marker a test looks for; a
  # coloured target puts the marker inside the chart.
  rm -f "$state/velk-sim.out"
  "$host/velk-sim" --link "$WINEPREFIX/dosdevices/com$board_port" --seed 1 --noise 0 --target 0.8,0.4,0.2 --log "$state/velk-sim-frames.log" \
    </dev/null >"$state/velk-sim.out" 2>"$state/velk-sim.log" &
  echo $! >"$state/velk-sim.pid"
  for _ in $(seq 200); do
    [ -s "$state/velk-sim.out" ] && break
    kill -0 "$(cat "$state/velk-sim.pid")" 2>/dev/null || { cat "$state/velk-sim.log" >&2; exit 1; }
    sleep 0.05
  done
  [ -s "$state/velk-sim.out" ] || { echo "velk-sim did not start" >&2; exit 1; }
  ;;
stop)
  stop
  ;;
*)
  echo "usage: $0 start STATE HOST_BUILD BOARD_PORT FAR_PORT... | stop STATE" >&2
  exit 2
  ;;
esac
