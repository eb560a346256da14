#!/bin/bash
# SPDX-License-Identifier: MIT
# The README's two commands on a fresh machine: scripts/run.sh installs only
# what building and running need and builds every program the README runs;
# scripts/test.sh installs the rest too. apt-get and dpkg-query are stand-ins
# on PATH that report nothing installed and record what would be.
# Usage: setup_scripts_test.sh SOURCE_DIR
set -u
source=$1
tmp=$(mktemp -d "${TMPDIR:-/tmp}/velk-setup-test.XXXXXX") || exit 1
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

mkdir "$tmp/bin"
cat >"$tmp/bin/dpkg-query" <<'STUB'
#!/bin/sh
exit 1
STUB
cat >"$tmp/bin/apt-get" <<'STUB'
#!/bin/sh
[ "$1" = install ] && shift && for p in "$@"; do case $p in -*) ;; *) echo "$p" ;; esac; done >>"$APT_LOG"
exit 0
STUB
printf '#!/bin/sh\nexec "$@"\n' >"$tmp/bin/sudo"
chmod +x "$tmp/bin"/*

# What run.sh and test.sh ask of install-deps.sh, as they ask it.
run_args=$(grep -oE '^\./scripts/install-deps\.sh.*' "$source/scripts/run.sh")
test_args=$(grep -oE '^\./scripts/install-deps\.sh.*' "$source/scripts/test.sh")
[ -n "$run_args" ] && [ -n "$test_args" ] || fail "run.sh or test.sh does not call install-deps.sh"
installs() { # the packages installed by the given command line of install-deps.sh
  : >"$tmp/apt.log"
  (cd "$source" && PATH="$tmp/bin:$PATH" APT_LOG="$tmp/apt.log" bash $1 >/dev/null) || fail "$1 failed"
  sort "$tmp/apt.log"
}
installs "$run_args" >"$tmp/run"
installs "$test_args" >"$tmp/test"

for p in qt6-base-dev cmake ninja-build g++ libcli11-dev fonts-ipafont-gothic xvfb; do
  grep -qx "$p" "$tmp/run" || fail "run.sh does not install $p"
done
for p in wine wine64 g++-mingw-w64-x86-64-posix clang lintian libgtest-dev libbenchmark-dev appstream; do
  grep -qx "$p" "$tmp/run" && fail "run.sh installs $p, which only the tests need"
  grep -qx "$p" "$tmp/test" || fail "test.sh does not install $p"
done
extra=$(comm -23 "$tmp/run" "$tmp/test")
[ -z "$extra" ] || fail "run.sh installs what test.sh does not: $extra"

# Every program the README runs from build/ is one that run.sh builds.
targets=$(grep -E -- '--build build .*--target' "$source/scripts/run.sh" | sed 's/.*--target//')
shown=$(grep -oE 'build/velk[a-z-]*' "$source/README.md" | sed 's:build/::' | sort -u)
[ -n "$shown" ] || fail "the README runs no program from build/"
for program in $shown; do
  echo " $targets " | grep -qE " $program( |$)" || fail "the README runs build/$program, which run.sh does not build"
done

[ $failures -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "run.sh installs $(wc -l <"$tmp/run") packages, test.sh $(wc -l <"$tmp/test")"
