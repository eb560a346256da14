#!/bin/bash
# SPDX-License-Identifier: MIT
# cmake --install into a temporary prefix, then the checks a distribution's
# packager runs on what was installed: desktop-file-validate on the desktop
# entries, appstreamcli on the metainfo, mandoc on every manual page; theme
# icons at every size with an alpha channel; no run path in the programs.
# Every program has a manual page and is named in the metainfo.
# Usage: installed_test.sh CMAKE BUILD_DIR SOURCE_DIR VERSION
set -u
cmake=$1 build=$2 source=$3 version=$4

missing=()
for tool in desktop-file-validate appstreamcli mandoc readelf; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "SKIP: not installed: ${missing[*]} (scripts/install-deps.sh installs them)"
  exit 77
fi

tmp=$(mktemp -d "${TMPDIR:-/tmp}/velk-installed-test.XXXXXX") || exit 1
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

prefix=$tmp/prefix
"$cmake" --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1 || { cat "$tmp/install.log"; echo "FAIL: cmake --install"; exit 1; }
cd "$prefix" || exit 1

programs=()
for p in bin/*; do programs+=("${p#bin/}"); done
[ ${#programs[@]} -ge 2 ] || fail "programs installed: ${programs[*]}"

# Desktop entries: not one message, not even a hint.
desktops=(share/applications/*.desktop)
[ -f "${desktops[0]}" ] || fail "no desktop entry"
for f in "${desktops[@]}"; do
  [ -f "$f" ] || continue
  out=$(desktop-file-validate "$f" 2>&1); rc=$?
  echo "desktop-file-validate $f: exit $rc${out:+, }${out:-, no output}"
  [ $rc -eq 0 ] && [ -z "$out" ] || fail "desktop-file-validate $f"
  icon=$(sed -n 's/^Icon=//p' "$f")
  for size in 16 32 48 64 128 256; do
    [ -f "share/icons/hicolor/${size}x${size}/apps/$icon.png" ] || fail "$f: no $icon.png at $size"
  done
done

# AppStream: valid, with no warning or error, launching an installed desktop
# entry, naming every installed program and this release.
metainfos=(share/metainfo/*.metainfo.xml)
[ -f "${metainfos[0]}" ] || fail "no metainfo in share/metainfo"
for f in "${metainfos[@]}"; do
  [ -f "$f" ] || continue
  out=$(appstreamcli validate --no-net "$f" 2>&1); rc=$?
  echo "appstreamcli validate --no-net $f: exit $rc"
  echo "$out" | sed 's/^/  /'
  [ $rc -eq 0 ] || fail "appstreamcli validate $f"
  echo "$out" | grep -qE '^[EW]: ' && fail "appstreamcli: warnings or errors in $f"
  launchable=$(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' "$f")
  [ -n "$launchable" ] && [ -f "share/applications/$launchable" ] || fail "$f: launchable '$launchable' not installed"
  for p in "${programs[@]}"; do
    grep -qF "<binary>$p</binary>" "$f" || fail "$f does not provide the binary $p"
  done
  grep -qF "<release version=\"$version\"" "$f" || fail "$f: no release $version"
  # The project has no public home yet: no homepage and no screenshot address
  # rather than a placeholder; once it has one, a screenshot at it.
  grep -qE 'https?://[^<"]*example\.(org|com)' "$f" && fail "$f names a placeholder address"
  if grep -qE '<url type="homepage">' "$f"; then
    grep -qE '<screenshot( [^>]*)?>' "$f" && grep -qE '<image>https://[^<]+\.png</image>' "$f" || fail "$f: no screenshot"
  fi
  grep -qF '<content_rating type="oars-' "$f" || fail "$f: no content rating"
done

# Manual pages: every page of man/ installed, one for every program, each
# clean under mandoc's lint at warning level.
for page in "$source"/man/*.1; do
  [ -f "share/man/man1/${page##*/}" ] || fail "${page##*/} not installed"
done
for p in "${programs[@]}"; do
  [ -f "share/man/man1/$p.1" ] || fail "no manual page for $p"
done
for page in share/man/man*/*; do
  [ -f "$page" ] || continue
  out=$(mandoc -T lint -W warning "$page" 2>&1); rc=$?
  echo "mandoc -T lint -W warning $page: exit $rc${out:+, }${out:-, no output}"
  [ $rc -eq 0 ] && [ -z "$out" ] || fail "mandoc $page"
done

# Theme icons: PNG, the named size, colour type 6 (RGB with alpha).
for size in 16 32 48 64 128 256; do
  f=share/icons/hicolor/${size}x${size}/apps/velk.png
  [ -f "$f" ] || { fail "no $f"; continue; }
  head=$(od -An -tx1 -N26 "$f" | tr -d ' \n')
  [ "${head:0:16}" = 89504e470d0a1a0a ] || { fail "$f is not a PNG"; continue; }
  [ $((16#${head:32:8})) -eq "$size" ] && [ $((16#${head:40:8})) -eq "$size" ] || fail "$f is not ${size}x${size}"
  [ "${head:50:2}" = 06 ] || fail "$f has no alpha channel (colour type ${head:50:2})"
done

# No run path: the programs find their libraries where the system keeps them.
for p in "${programs[@]}"; do
  paths=$(readelf -d "bin/$p" | grep -E '\((RPATH|RUNPATH)\)')
  [ -z "$paths" ] || fail "bin/$p: $paths"
done

grep -qx 'License: MIT' share/doc/velk/copyright 2>/dev/null || fail "no MIT copyright file in share/doc/velk"

[ $failures -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "installed and validated: ${programs[*]}"
