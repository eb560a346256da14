#!/bin/bash
# SPDX-License-Identifier: MIT
# The Debian package made by cpack: its control data (dependencies computed
# from the programs, plus the font and the Qt parts they load at run time),
# its files (all under /usr, everything `cmake --install` installs, manual
# pages compressed, copyright and changelog where Debian expects them), no
# run path in the programs, and no error from lintian.
# Usage: deb_test.sh CMAKE BUILD_DIR DEB_DIR VERSION
set -u
cmake=$1 build=$2 debdir=$3 version=$4

missing=()
for tool in dpkg-deb readelf lintian; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "SKIP: not installed: ${missing[*]} (scripts/install-deps.sh installs them)"
  exit 77
fi
debs=("$debdir"/*.deb)
[ -f "${debs[0]}" ] || { echo "FAIL: no .deb in $debdir"; exit 1; }
deb=${debs[0]}

tmp=$(mktemp -d "${TMPDIR:-/tmp}/velk-deb-test.XXXXXX") || exit 1
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# ---- control data ----
dpkg-deb -f "$deb" >"$tmp/control" || { echo "FAIL: dpkg-deb -f"; exit 1; }
cat "$tmp/control"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = velk ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version-1" ] || fail "Version: $(field Version), expected $version-1"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture: $(field Architecture)"
[ -n "$(field Maintainer)" ] && [ -n "$(field Description)" ] || fail "no Maintainer or Description"
# No home yet: no Homepage rather than a placeholder address.
[ -z "$(field Homepage)" ] || fail "Homepage: $(field Homepage)"
depends=$(field Depends)
# A dependency as a whole name in the comma-separated list, with or without a version.
depends_on() { echo ",$depends," | tr -d ' ' | grep -qE ",$1(\([^)]*\))?,"; }
for pkg in fonts-ipafont-gothic qt6-translations-l10n qt6-qpa-plugins; do
  depends_on "$pkg" || fail "Depends lacks $pkg"
done
# What dpkg-shlibdeps computed from the programs: versioned library packages.
for pkg in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6; do
  re=$(printf '%s' "$pkg" | sed 's/[+.]/\\&/g')
  echo "$depends" | grep -qE "(^|, )$re \(>= [^)]+\)" || fail "Depends lacks a computed, versioned $pkg"
done

# ---- files ----
dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's:^\./:/:' | sort >"$tmp/files"
bad=$(grep -vE '^/$|^/usr(/|$)' "$tmp/files")
[ -z "$bad" ] || fail "files outside /usr: $bad"
have() { grep -qxF "$1" "$tmp/files" || fail "the package lacks $1"; }
have /usr/share/doc/velk/copyright
have /usr/share/doc/velk/changelog.Debian.gz
have /usr/share/applications/velk.desktop
grep -qE '^/usr/share/metainfo/[^/]+\.metainfo\.xml$' "$tmp/files" || fail "no metainfo"
for size in 16 32 48 64 128 256; do have "/usr/share/icons/hicolor/${size}x${size}/apps/velk.png"; done
programs=$(grep -E '^/usr/bin/[^/]+$' "$tmp/files" | sed 's:^/usr/bin/::')
for p in velk velk-sim; do echo "$programs" | grep -qx "$p" || fail "the package lacks /usr/bin/$p"; done
for p in $programs; do have "/usr/share/man/man1/$p.1.gz"; done
# Whatever the build installs is packaged (manual pages compressed).
"$cmake" --install "$build" --prefix "$tmp/prefix" >/dev/null 2>&1 || fail "cmake --install"
(cd "$tmp/prefix" && find . -type f | sed 's:^\.:/usr:; s:^\(/usr/share/man/.*\)$:\1.gz:') | while read -r f; do
  grep -qxF "$f" "$tmp/files" || echo "$f"
done >"$tmp/unpacked"
[ -s "$tmp/unpacked" ] && fail "installed but not packaged: $(tr '\n' ' ' <"$tmp/unpacked")"

# ---- programs: no run path ----
dpkg-deb -x "$deb" "$tmp/root" || fail "dpkg-deb -x"
for p in $programs; do
  paths=$(readelf -d "$tmp/root/usr/bin/$p" 2>&1 | grep -E '\((RPATH|RUNPATH)\)')
  [ -z "$paths" ] || fail "/usr/bin/$p: $paths"
done

# ---- lintian: no error; warnings and notes are shown ----
lintian --info "$deb" >"$tmp/lintian" 2>&1
echo "lintian:"
grep -v 'running with root privileges' "$tmp/lintian" | sed 's/^/  /'
grep -qE '^E: ' "$tmp/lintian" && fail "lintian reports errors"

[ $failures -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "package checked: $deb"
