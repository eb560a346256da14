#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Gives every source file the licence's SPDX line, as a comment in the file's
# own syntax: C++ sources and headers, CMake files, shell scripts, manual pages
# and *.in templates. With --check it changes nothing, lists the files that
# lack the line and fails if there are any. Safe to run again: files that have
# the line are left alone.
# Usage: scripts/spdx.sh [--check]
set -euo pipefail
cd "$(dirname "$0")/.."

tag='SPDX-License-Identifier: MIT'
check=false
case "${1:-}" in
  --check) check=true ;;
  '') ;;
  *) echo "usage: $0 [--check]" >&2; exit 2 ;;
esac

# Templates whose format has no comments: the line cannot fit there.
no_comment=(packaging/changelog.Debian.in packaging/copyright.in)

list_files() {
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files --cached --others --exclude-standard -- \
      '*.cpp' '*.h' '*.cmake' '*.sh' '*.py' '*.in' '*.1' '*CMakeLists.txt'
  else
    find . \( -path ./.git -o -path './build*' \) -prune -o -type f \
      \( -name '*.cpp' -o -name '*.h' -o -name '*.cmake' -o -name '*.sh' -o -name '*.py' -o -name '*.in' \
         -o -name '*.1' -o -name CMakeLists.txt \) -print | sed 's:^\./::'
  fi
}

# The comment that carries the line in FILE, or nothing when none is known.
comment_for() {
  local name=${1%.in}
  case "$name" in
    *.cpp | *.h) echo "// $tag" ;;
    *CMakeLists.txt | *.cmake | *.sh | *.py | *.desktop) echo "# $tag" ;;
    *.xml) echo "<!-- $tag -->" ;;
    *.1) echo ".\\\" $tag" ;;
  esac
}

status=0
while IFS= read -r file; do
  [ -f "$file" ] || continue
  grep -qF "$tag" "$file" && continue
  skip=false
  for f in "${no_comment[@]}"; do [ "$file" = "$f" ] && skip=true; done
  $skip && continue
  if $check; then
    echo "no SPDX line: $file"
    status=1
    continue
  fi
  line=$(comment_for "$file")
  if [ -z "$line" ]; then
    echo "no comment syntax known for $file" >&2
    status=1
    continue
  fi
  first=$(head -n1 "$file")
  # After a #! line or an XML declaration, which must stay first.
  if [[ "$first" == '#!'* || "$first" == '<?xml'* ]]; then
    { printf '%s\n%s\n' "$first" "$line"; tail -n +2 "$file"; } >"$file.spdx"
  else
    { printf '%s\n' "$line"; cat "$file"; } >"$file.spdx"
  fi
  chmod --reference="$file" "$file.spdx"
  mv "$file.spdx" "$file"
  echo "added: $file"
done < <(list_files)
exit $status
