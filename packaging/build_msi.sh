#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Windows installer package from packaging/velk.wxs with wixl.
#   build_msi.sh OUTPUT STAGE_DIR VERSION MANUFACTURER HELP_LINK DESCRIPTION
# STAGE_DIR holds velk.exe, velk-cli.exe, LICENSE.txt, velk.txt and
# velk-cli.txt; VERSION has up to four fields, of which the installer compares
# the first three.
# wixl (msitools 0.101) knows no Environment element: the PATH entry's row
# (packaging/environment.idt, for the component CommandLinePath) and the two
# actions that write and remove it go in afterwards with msibuild, as the
# WiX toolset would have put them.
set -euo pipefail
output=$1 stage=$2 version=$3 manufacturer=$4 help_link=$5 description=$6
here=$(cd "$(dirname "$0")" && pwd)
output=$(realpath -m "$output")
tmp=$(mktemp -d "${TMPDIR:-/tmp}/velk-msi.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
# wixl takes sources relative to the working directory only.
ln -s "$(realpath "$stage")" "$tmp/stage"
( cd "$tmp" && wixl --arch x64 -o package.msi \
    -D "Version=$version" -D "Manufacturer=$manufacturer" -D "HelpLink=$help_link" \
    -D "Description=$description" -D StageDir=stage "$here/velk.wxs" 2>wixl.log ) \
  || { cat "$tmp/wixl.log" >&2; exit 1; }
tr -d '\r' <"$here/environment.idt" | sed 's/$/\r/' >"$tmp/Environment.idt"
msibuild "$tmp/package.msi" -i "$tmp/Environment.idt" \
  -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('RemoveEnvironmentStrings', 3300)" \
  -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('WriteEnvironmentStrings', 5200)"
mv "$tmp/package.msi" "$output"
