#!/bin/bash
# SPDX-License-Identifier: MIT
# velk's and velk-sim's command lines, answered before any display is needed,
# and what velk says on standard error at start-up when a font with Japanese
# glyphs is missing.
# Usage: command_line_test.sh VELK VELK_SIM
set -u
velk=$1
sim=$2
tmp=$(mktemp -d "${TMPDIR:-/tmp}/velk-cli-test.XXXXXX") || exit 1
pid=
cleanup() {
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# runs "$@" without any display; sets rc, out, err
run() {
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$@" >"$tmp/out" 2>"$tmp/err"
  rc=$?
  out=$(cat "$tmp/out")
  err=$(cat "$tmp/err")
}

run "$velk" --help
[ "$rc" -eq 0 ] || fail "--help: exit $rc"
[[ "$out" == Usage:\ velk* ]] || fail "--help: no usage on stdout: $out"
[ -z "$err" ] || fail "--help: stderr: $err"

for prog in "$velk" "$sim"; do
  run "$prog" --version
  name=$(basename "$prog")
  [ "$rc" -eq 0 ] || fail "$name --version: exit $rc"
  [ "$out" = "$name 1.0.0.1" ] || fail "$name --version: '$out'"
done

for args in "--bogus" "-x" "extra" "--help --version" "--port" "--port COM1 --port COM2" "--connect --connect" \
            "--port COM1 extra"; do
  # shellcheck disable=SC2086
  run "$velk" $args
  [ "$rc" -eq 2 ] || fail "'$args': exit $rc, not 2"
  [ -z "$out" ] || fail "'$args': stdout: $out"
  grep -q '^Usage: velk' "$tmp/err" || fail "'$args': no usage on stderr"
done

# --port with a path that no COMn of the port map names: refused before any
# window, naming the profile to map it in; a mapped path, even through a
# link, is taken (then only the display is missing).
mkdir -p "$tmp/config"
ln -s /dev/null "$tmp/board-link"
printf '[Ports]\nCOM7=/dev/null\n' >"$tmp/config/velk.INI"
run env XDG_CONFIG_HOME="$tmp/config" "$velk" --port "$tmp/unmapped"
[ "$rc" -eq 2 ] || fail "unmapped path: exit $rc, not 2"
[[ "$err" == *"$tmp/unmapped"*"[Ports]"*"$tmp/config/velk.INI"* ]] || fail "unmapped path: $err"
for port in COM7 com7 /dev/null "$tmp/board-link"; do
  run env XDG_CONFIG_HOME="$tmp/config" "$velk" --port "$port" --connect
  [ "$rc" -eq 1 ] || fail "--port $port: exit $rc, not 1 (no display)"
  [[ "$err" == *DISPLAY* ]] || fail "--port $port: $err"
done
rm -rf "$tmp/config" "$tmp/board-link"

# A COM number beyond the ports: said so, with their range, and no mapping
# suggested for it.
run "$velk" --port COM999
[ "$rc" -eq 2 ] || fail "COM999: exit $rc, not 2"
[ "$err" = "velk: COM999 is not a port: COM ports run from COM1 to COM255" ] || fail "COM999: $err"

# No display: one line naming both variables, exit 1 (no abort). Also with a
# DISPLAY that names no server.
for display in "" ":4093"; do
  if [ -n "$display" ]; then run env DISPLAY="$display" "$velk"; else run "$velk"; fi
  [ "$rc" -eq 1 ] || fail "no display ('$display'): exit $rc, not 1"
  [ "$(wc -l <"$tmp/err")" -eq 1 ] || fail "no display: not one line: $err"
  [[ "$err" == *DISPLAY* && "$err" == *WAYLAND_DISPLAY* ]] || fail "no display: $err"
done

# Start-up offscreen; up once it has taken SIGTERM over (then it closes as its
# close box does and exits 0). Prints what velk said on stderr.
start_and_stop() {
  mkdir -p "$tmp/config"
  env -u DISPLAY -u WAYLAND_DISPLAY XDG_CONFIG_HOME="$tmp/config" QT_QPA_PLATFORM=offscreen "$@" "$velk" \
    2>"$tmp/start.err" &
  pid=$!
  for _ in $(seq 100); do
    grep -q 'SigCgt:.*' "/proc/$pid/status" 2>/dev/null &&
      [ $(( 0x$(sed -n 's/^SigCgt:\s*//p' "/proc/$pid/status") & (1 << 14) )) -ne 0 ] && break
    sleep 0.1
  done
  kill -TERM "$pid"
  wait "$pid"
  local status=$?
  pid=
  [ "$status" -eq 0 ] || fail "velk ended with $status"
  cat "$tmp/start.err"
}

said=$(start_and_stop env)
[[ "$said" != *fonts-ipafont-gothic* ]] || fail "font warning although the fonts are there: $said"
[[ "$said" != *qt6-translations-l10n* ]] || fail "translation warning although they are installed: $said"

# No font at all: an empty fontconfig configuration.
printf '<?xml version="1.0"?>\n<fontconfig><cachedir>%s/cache</cachedir></fontconfig>\n' "$tmp" >"$tmp/fonts.conf"
said=$(start_and_stop env FONTCONFIG_FILE="$tmp/fonts.conf" QT_QPA_FONTDIR="$tmp/nofonts")
[ "$(grep -c 'fonts-ipafont-gothic' <<<"$said")" -eq 1 ] || fail "no font: not said once: $said"
echo ok
