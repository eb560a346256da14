#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The installer package under Wine, as an administrator and a user meet it.

    msi_test.py MSI BUILD_MSI STAGE VERSION STATE BOARD_PORT

MSI is the package the build made (target velk_msi), BUILD_MSI
packaging/build_msi.sh and STAGE the folder it was made from: the test makes
a second package of a higher version from the same files, one manual
changed. Its tables (msiinfo): the fixed UpgradeCode and the same component
GUIDs in both packages, a product code of their own, the PATH entry and the
shortcut. Under Wine, in the session's prefix: `msiexec /i /qn` installs;
velk.exe started from Program Files\\velk connects to the simulated board
and writes its profile on leaving; velk-cli.exe runs by name from a new
`cmd /c` (the system's PATH); the higher version replaces the first (one
entry under the Uninstall key, the changed manual installed); `msiexec /x`
takes away the files, the folder, the shortcut, the PATH entry and the
entry, and leaves velk.INI.

Where Wine differs from Windows: its installer puts a per-machine package's
Start-menu shortcut into the user's Programs folder rather than the common
one, so both are looked in; taking the PATH entry away it leaves the
separator before it (";" at the end), and Wine's cmd stops searching the
PATH at an empty entry, so the test sets the system PATH back as it found
it. Wine's own menu builder, which would copy the shortcut into the Linux
desktop's menus, is kept off.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from window_harness import Harness, HarnessError, run_test  # noqa: E402

UPGRADE_CODE = "{8E1F5B2C-6A43-4D0E-9B7A-3C52D1F0A947}"
UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall"
ENVIRONMENT_KEY = r"HKLM\System\CurrentControlSet\Control\Session Manager\Environment"
INSTALLED = r"C:\Program Files\velk" + "\\"
FILES = ("velk.exe", "velk-cli.exe", "LICENSE.txt", "velk.txt", "velk-cli.txt")
TITLE = "VELK-C4-M210ｻﾝﾌﾟﾙ"
MANUAL_MARK = "This copy of the manual came with the higher version."


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def msi_table(package, table):
    """The rows of a table as lists of fields (msiinfo's export, headers left off)."""
    out = subprocess.run(["msiinfo", "export", package, table], capture_output=True, text=True, check=True).stdout
    return [line.split("\t") for line in out.replace("\r", "").splitlines()[3:] if line]


def properties(package):
    return {row[0]: row[1] for row in msi_table(package, "Property")}


def higher_version(version):
    parts = [int(p) for p in version.split(".")]
    parts[2] += 1  # the third field: the installer ignores the fourth
    return ".".join(str(p) for p in parts[:3])


def make_higher_package(package, build_msi, stage, version, out_dir):
    """The same files under a higher version, velk.txt with a line more."""
    props = properties(package)
    summary = subprocess.run(["msiinfo", "suminfo", package], capture_output=True, text=True, check=True).stdout
    description = re.search(r"^Subject: (.*)$", summary, re.M).group(1)
    new_stage = os.path.join(out_dir, "stage")
    shutil.copytree(stage, new_stage)
    with open(os.path.join(new_stage, "velk.txt"), "ab") as f:
        f.write(MANUAL_MARK.encode() + b"\r\n")
    new_version = higher_version(version)
    output = os.path.join(out_dir, f"velk-{new_version}-win64.msi")
    subprocess.run([build_msi, output, new_stage, new_version, props["Manufacturer"], props["ARPHELPLINK"],
                    description], check=True)
    return output, new_version


def check_tables(first, second):
    a, b = properties(first), properties(second)
    check(a["UpgradeCode"] == UPGRADE_CODE and b["UpgradeCode"] == UPGRADE_CODE,
          f"UpgradeCode {a['UpgradeCode']} and {b['UpgradeCode']}, expected {UPGRADE_CODE}")
    check(a["ProductCode"] != b["ProductCode"], f"both packages have the product code {a['ProductCode']}")
    check(a["Manufacturer"] and a["ARPHELPLINK"], f"publisher {a.get('Manufacturer')!r}, help link "
                                                  f"{a.get('ARPHELPLINK')!r}")
    components = msi_table(first, "Component")
    check(components == msi_table(second, "Component"),
          f"the component tables differ:\n{components}\n{msi_table(second, 'Component')}")
    check(all(re.fullmatch(r"\{[0-9A-F-]{36}\}", row[1]) for row in components),
          f"a component without a fixed GUID: {components}")
    files = sorted(row[2].split("|")[-1] for row in msi_table(first, "File"))
    check(files == sorted(FILES), f"the package installs {files}")
    # The PATH entry: a component of its own, appended on install, taken off on removal.
    env = msi_table(first, "Environment")
    check(env == [["PathEntry", "=-*PATH", "[~];[INSTALLDIR]", "CommandLinePath"]], f"Environment rows {env}")
    check("CommandLinePath" not in {row[1] for row in msi_table(first, "File")}, "the PATH entry's component holds a file")
    sequence = {row[0]: int(row[2]) for row in msi_table(first, "InstallExecuteSequence")}
    check(sequence.get("RemoveEnvironmentStrings", 0) < sequence["InstallFiles"] < sequence.get(
        "WriteEnvironmentStrings", 0), f"the environment's actions are not in the sequence: {sequence}")
    shortcuts = msi_table(first, "Shortcut")
    check([(r[1], r[2], r[4]) for r in shortcuts] == [("ProgramMenuFolder", "velk", "[#velk.exe]")],
          f"shortcuts {shortcuts}")
    upgrade = msi_table(first, "Upgrade")
    check(any(r[0] == UPGRADE_CODE and r[6] == "WIX_UPGRADE_DETECTED" for r in upgrade), f"Upgrade rows {upgrade}")


class Prefix:
    """Programs of the session's prefix, run to their end, on the harness's display."""

    def __init__(self, h):
        self.h = h
        self.drive_c = os.path.join(h.state_dir, "prefix", "drive_c")
        self.env = dict(h.env())
        self.env["WINEDLLOVERRIDES"] += ";winemenubuilder.exe=d"

    def run(self, *args, cwd=None, timeout=120):
        return subprocess.run(["wine", *args], env=self.env, cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=timeout)

    def msiexec(self, *args):
        result = self.run("msiexec", *args, "/qn")
        check(result.returncode == 0, f"msiexec {' '.join(args)}: status {result.returncode}")

    def entries(self):
        """The Uninstall key's entries named velk: {key: (version, publisher, help link)}."""
        out = self.run("reg", "query", UNINSTALL_KEY, "/s").stdout.decode("utf-8", "replace").replace("\r", "")
        entries, key, values = {}, None, {}
        for line in out.splitlines() + [""]:
            if line.startswith("HKEY_"):
                key, values = line.rsplit("\\", 1)[-1], {}
            elif line.strip() and key:
                words = line.split(None, 2)
                values[words[0]] = words[2] if len(words) > 2 else ""
            elif key:
                if values.get("DisplayName") == "velk":
                    entries[key] = (values.get("DisplayVersion"), values.get("Publisher"), values.get("HelpLink"))
                key = None
        return entries

    def installed(self):
        return os.path.join(self.drive_c, "Program Files", "velk")

    def shortcuts(self):
        found = []
        for root, _, names in os.walk(self.drive_c):
            if os.path.join("Start Menu", "Programs") in root:
                found += [os.path.join(root, n) for n in names if n.lower() == "velk.lnk"]
        return found

    def system_path(self):
        out = self.run("reg", "query", ENVIRONMENT_KEY, "/v", "PATH").stdout.decode("utf-8", "replace")
        found = re.search(r"^\s*PATH\s+REG_EXPAND_SZ\s+(.*?)\r?$", out, re.M)
        check(found, f"no system PATH: {out!r}")
        return found.group(1)

    def set_system_path(self, value):
        result = self.run("reg", "add", ENVIRONMENT_KEY, "/v", "PATH", "/t", "REG_EXPAND_SZ", "/d", value, "/f")
        check(result.returncode == 0, f"the system PATH could not be set back to {value!r}")


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def remove_earlier(prefix):
    """A package left by an earlier run that failed halfway."""
    for code in prefix.entries():
        prefix.msiexec("/x", code)


def wait_frames(log, before, pattern, what, timeout=20):
    end = time.monotonic() + timeout
    while True:
        with open(log, encoding="ascii", errors="replace") as f:
            frames = [re.sub(r"\*[0-9A-Fa-f]{2}$", "", l) for l in f.read().splitlines()[before:]]
        if re.search(pattern, " ".join(frames)):
            return
        check(time.monotonic() < end, f"{what}: the board received {frames}")
        time.sleep(0.1)


def frame_count(log):
    with open(log, encoding="ascii", errors="replace") as f:
        return len(f.read().splitlines())


def main(argv):
    package, build_msi, stage, version, state, port = argv[1:7]
    with tempfile.TemporaryDirectory(prefix="velk-msi-test-") as tmp:
        higher, higher_version_text = make_higher_package(package, build_msi, stage, version, tmp)
        check_tables(package, higher)
        with Harness(state) as h:
            drive(h, Prefix(h), package, version, higher, higher_version_text, state, int(port), tmp)
    print(f"velk {version} installed, run and replaced by {higher_version_text}, then removed; tables checked")
    return 0


def drive(h, prefix, package, version, higher, higher_version, state, port, tmp):
    profile = os.path.join(prefix.drive_c, "windows", "velk.INI")
    if os.path.exists(profile):
        os.remove(profile)
    remove_earlier(prefix)
    # A separator left by an earlier removal (see above) would hide the entry.
    path = prefix.system_path()
    if path.endswith(";"):
        path = path.rstrip(";")
        prefix.set_system_path(path)
    try:
        install_run_upgrade_remove(h, prefix, package, version, higher, higher_version, state, port, tmp, profile)
        after = prefix.system_path()
        check(INSTALLED.lower() not in after.lower() and after.rstrip(";") == path,
              f"the system PATH was {path!r}, after removal it is {after!r}")
    finally:
        prefix.set_system_path(path)


def install_run_upgrade_remove(h, prefix, package, version, higher, higher_version, state, port, tmp, profile):
    installed = prefix.installed()

    prefix.msiexec("/i", windows_path(package))
    check(sorted(os.listdir(installed)) == sorted(FILES), f"installed: {sorted(os.listdir(installed))}")
    check(len(prefix.shortcuts()) == 1, f"Start-menu shortcuts: {prefix.shortcuts()}")
    entries = prefix.entries()
    check(len(entries) == 1 and list(entries.values())[0][0] == version and all(list(entries.values())[0]),
          f"Uninstall entries: {entries}")

    # By name from a new command prompt, in a folder without velk-cli.exe.
    result = prefix.run("cmd", "/c", "velk-cli.exe --version", cwd=tmp)
    check(result.stdout.decode(errors="replace").strip() == f"velk-cli {version}",
          f"velk-cli --version from a new prompt: {result.stdout!r} {result.stderr!r}")

    # The installed window against the simulated board; Alt+X writes the profile.
    log = os.path.join(state, "velk-sim-frames.log")
    before = frame_count(log)
    program = h.run(os.path.join(installed, "velk.exe"), "--port", f"COM{port}", "--connect")
    window = h.wait_window(TITLE)
    wait_frames(log, before, r"\$ACV \$ACS0064 \$ACL[0-9A-F]+", "the installed velk.exe connecting")
    h.key("alt+x", window=window)
    check(program.wait(30) == 0, f"velk.exe's exit status {program.popen.returncode}")
    check(os.path.exists(profile), "velk.exe wrote no profile")

    # The higher version replaces the first: one entry, the new files.
    prefix.msiexec("/i", windows_path(higher))
    entries = prefix.entries()
    check(len(entries) == 1 and list(entries.values())[0][0] == higher_version,
          f"after the upgrade, Uninstall entries: {entries}")
    check(prefix.system_path().lower().count(INSTALLED.lower()) == 1,
          f"after the upgrade, the system PATH is {prefix.system_path()!r}")
    with open(os.path.join(installed, "velk.txt"), "rb") as f:
        check(MANUAL_MARK.encode() in f.read(), "the upgrade left the first version's velk.txt")
    check(len(prefix.shortcuts()) == 1, f"after the upgrade, Start-menu shortcuts: {prefix.shortcuts()}")

    prefix.msiexec("/x", windows_path(higher))
    check(not os.path.exists(installed), f"left after removal: {installed}: {os.listdir(installed)}"
          if os.path.exists(installed) else "")
    check(prefix.shortcuts() == [], f"shortcuts left after removal: {prefix.shortcuts()}")
    check(prefix.entries() == {}, f"Uninstall entries after removal: {prefix.entries()}")
    check(os.path.exists(profile), "the removal took the user's profile velk.INI")


if __name__ == "__main__":
    run_test(main)
