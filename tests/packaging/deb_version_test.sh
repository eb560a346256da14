#!/bin/bash
# SPDX-License-Identifier: MIT
# The packaged velk answers --version without a display: unpacked from the
# .deb, with no DISPLAY, WAYLAND_DISPLAY or Qt platform in its environment.
# Usage: deb_version_test.sh DEB_DIR VERSION
set -u
debdir=$1 version=$2
command -v dpkg-deb >/dev/null || { echo "SKIP: not installed: dpkg-deb"; exit 77; }
debs=("$debdir"/*.deb)
[ -f "${debs[0]}" ] || { echo "FAIL: no .deb in $debdir"; exit 1; }
tmp=$(mktemp -d "${TMPDIR:-/tmp}/velk-deb-version.XXXXXX") || exit 1
trap 'rm -rf "$tmp"' EXIT
dpkg-deb -x "${debs[0]}" "$tmp/root" || exit 1
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME="$tmp" XDG_CONFIG_HOME="$tmp" \
      timeout 20 "$tmp/root/usr/bin/velk" --version 2>"$tmp/stderr")
rc=$?
echo "velk --version: exit $rc, output: $out"
cat "$tmp/stderr"
[ $rc -eq 0 ] || { echo "FAIL: exit status $rc"; exit 1; }
[ "$out" = "velk $version" ] || { echo "FAIL: expected 'velk $version'"; exit 1; }
