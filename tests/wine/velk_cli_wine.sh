#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# velk-cli.exe run through Wine as a Windows user runs it, against velk-sim on
# COMn of the test session's prefix: the records' shape, the frames the board
# received, in order, and the exit codes.
#   velk_cli_wine.sh CASE EXE STATE BOARD_PORT
#     CASE: stream-csv | stream-jsonl | params | set | led | offset | reset |
#           balance | ports | absent-port | usage
set -uo pipefail

case_name=$1
exe=$2
state=$3
port=COM$4
frames_log=$state/velk-sim-frames.log
export WINEPREFIX=$state/prefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

fail() {
  echo "FAIL: $*" >&2
  echo "--- standard output:" >&2
  cat "$out" >&2
  echo "--- standard error:" >&2
  cat "$err" >&2
  exit 1
}

out=$(mktemp)
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT

# Runs velk-cli.exe; the frames velk-sim received meanwhile end up in
# $frames (checksums left off), one a line.
run() {
  local before
  before=$(wc -l <"$frames_log" 2>/dev/null || echo 0)
  wine "$exe" "$@" </dev/null >"$out" 2>"$err"
  status=$?
  # The stop frame is the last one sent before the port closes; velk-sim
  # logs it as it reads it, which may be a moment after the exit.
  for _ in $(seq 100); do
    frames=$(tail -n +"$((before + 1))" "$frames_log" | sed -e 's/\*[0-9A-Fa-f][0-9A-Fa-f]$//')
    [ "$(printf '%s\n' "$frames" | tail -n 1)" = '$ACT' ] && break
    [ "$expect_frames" = no ] && break
    sleep 0.05
  done
}

# expect_status N; expect_frames "F1 F2 ..." (an extended regular expression
# matched against the whole sequence, frames joined by spaces)
check_status() { [ "$status" -eq "$1" ] || fail "exit status $status, expected $1"; }
check_frames() {
  local joined
  joined=$(printf '%s\n' "$frames" | paste -sd ' ')
  [[ $joined =~ ^$1$ ]] || fail "frames received: '$joined', expected: '$1'"
}

start='\$ACV \$ACS0064'
expect_frames=yes
case $case_name in
stream-csv)
  run --port "$port" --format csv stream --count 5
  check_status 0
  [ "$(wc -l <"$out")" -eq 6 ] || fail "expected a header and 5 records"
  grep -q $'\r' "$out" && fail "records carry CR line ends"
  header=$(head -n 1 "$out")
  [[ $header == time,red,green,blue,* ]] || fail "header: $header"
  fields=$(awk -F, '{print NF}' "$out" | sort -u)
  [ "$fields" = "$(head -n 1 "$out" | awk -F, '{print NF}')" ] || fail "records of unlike field counts: $fields"
  tail -n +2 "$out" | grep -Evq '^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:.]+[+-][0-9]{2}:[0-9]{2},[0-9]+,[0-9]+,[0-9]+,' &&
    fail "a record without local time and levels"
  check_frames "$start \\\$ACT"
  ;;
stream-jsonl)
  run --port "$port" --format jsonl stream --count 5
  check_status 0
  [ "$(wc -l <"$out")" -eq 5 ] || fail "expected 5 records"
  python3 - "$out" <<'PY' || fail "records are not JSON objects of the same keys"
import json, sys
keys = None
for line in open(sys.argv[1], encoding="utf-8"):
    record = json.loads(line)
    assert isinstance(record["time"], str) and isinstance(record["red"], int)
    assert keys is None or list(record) == keys
    keys = list(record)
PY
  check_frames "$start \\\$ACT"
  ;;
params)
  run --port "$port" --format csv params
  check_status 0
  [ "$(wc -l <"$out")" -ge 2 ] || fail "no register rows"
  check_frames "$start \\\$ACR \\\$ACT"
  ;;
set)
  run --port "$port" --format csv set --cap 1,2,3,15 --int 10,20,30,1023
  check_status 0
  check_frames "$start \\\$ACW01,02,03,0F,000A,0014,001E,03FF \\\$ACT"
  ;;
led)
  run --port "$port" led 200
  check_status 0
  check_frames "$start \\\$ACLC8 \\\$ACT"
  ;;
offset)
  run --port "$port" offset on
  check_status 0
  check_frames "$start \\\$ACO01 \\\$ACT"
  run --port "$port" offset off
  check_status 0
  check_frames "$start \\\$ACO00 \\\$ACT"
  ;;
reset)
  run --port "$port" reset
  check_status 0
  check_frames "$start \\\$ACH \\\$ACW0F,0F,0F,0F,03FF,03FF,03FF,03FF \\\$ACO00 \\\$ACT"
  ;;
balance)
  run --port "$port" --format csv balance
  check_status 0
  check_frames "$start \\\$ACR \\\$ACW[0-9A-F]{2}(,[0-9A-F]{2}){3}(,[0-9A-F]{4}){4} \\\$ACT"
  ;;
absent-port)
  # No link for COM9 in the prefix: the port cannot be opened.
  expect_frames=no
  run --port COM9 params
  check_status 3
  [ -z "$frames" ] || fail "frames reached the board: $frames"
  grep -qi 'COM9' "$err" || fail "the message does not name the port"
  ;;
ports)
  # Presence learnt by opening each port: the linked ones are there, COM9 is
  # not; nothing is sent to any of them.
  expect_frames=no
  run --format csv ports
  check_status 0
  [ "$(head -n 1 "$out")" = "port,device,state" ] || fail "header"
  [ "$(wc -l <"$out")" -eq 256 ] || fail "expected COM1 to COM255"
  grep -qxF "$port,\\\\.\\com${port#COM},present" "$out" || fail "$port is not present"
  grep -qxF 'COM9,\\.\com9,absent' "$out" || fail "COM9 is not absent"
  [ -z "$frames" ] || fail "frames reached the board: $frames"
  ;;
usage)
  expect_frames=no
  run --port "$port" led 256
  check_status 2
  [ -z "$frames" ] || fail "frames reached the board: $frames"
  ;;
*)
  echo "unknown case $case_name" >&2
  exit 2
  ;;
esac
echo "ok: $case_name"
