# SPDX-License-Identifier: MIT
"""What the desktop benchmarks share: an X server of their own, a board played
on a pseudo-terminal, velk started on it and connected by a click, and the
readings of a process's cost from /proc."""
import fcntl
import os
import select
import signal
import subprocess
import sys
import termios
import threading
import time
import tty

CLK_TCK = os.sysconf("SC_CLK_TCK")


def frame(body):
    """A board line: the body, "*", its checksum and a line feed."""
    check = 0
    for ch in body[1:] if body.startswith("$") else body:
        check ^= ord(ch)
    return "%s*%02X\n" % (body, check)


class Board:
    """The far end of velk's terminal: answers the handshake, notes "$ACS"
    (reporting started) and "$ACT" (stopped)."""

    def __init__(self, master):
        self.master = master
        self.started = threading.Event()
        self.stop = False
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        pending = b""
        while not self.stop:
            ready, _, _ = select.select([self.master], [], [], 0.2)
            if not ready:
                continue
            try:
                data = os.read(self.master, 4096)
            except OSError:
                time.sleep(0.05)  # nobody has the terminal open yet
                continue
            pending += data
            while b"\r" in pending:
                command, pending = pending.split(b"\r", 1)
                command = command.strip()
                if command.startswith(b"$ACV"):
                    os.write(self.master, b"$VELK RGBC colour sensor board\nMODEL RGBC-4\nFIRMWARE 1.00\n")
                elif command.startswith(b"$ACS"):
                    self.started.set()
                elif command.startswith(b"$ACT"):
                    self.started.clear()


def start_xvfb():
    """An Xvfb of our own; returns the process and its display name."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read_end, 16)
        if not chunk:
            raise SystemExit("Xvfb did not start")
        number += chunk
    os.close(read_end)
    return xvfb, ":" + number.decode().strip()


def desktop_env(display, config):
    """The environment for programs on that display: its own profile folder,
    no accessibility bridge (which would add its own traffic)."""
    env = dict(os.environ)
    for name in ("QT_QPA_PLATFORM", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "QT_ACCESSIBILITY", "WAYLAND_DISPLAY"):
        env.pop(name, None)
    env.update(DISPLAY=display, NO_AT_BRIDGE="1", XDG_CONFIG_HOME=config)
    return env


def write_profile(config, device):
    """velk's profile: COM1 chosen, and mapped to the given device."""
    os.makedirs(config, exist_ok=True)
    with open(os.path.join(config, "velk.INI"), "w") as f:
        f.write("[Device]\nPort=COM1\n\n[Ports]\nCOM1=%s\n" % device)


def unread_bytes(master):
    """Bytes written to a terminal's board end and not yet read at the other."""
    return int.from_bytes(fcntl.ioctl(master, termios.TIOCOUTQ, b"\0\0\0\0"), sys.byteorder)


def velk_terminal(work, display, name="ttyVELK"):
    """A board's terminal for velk: a pseudo-terminal, raw at the board's end,
    a link to it in the work folder, a profile of its own that maps COM1 to
    the link, and the environment for velk on that display. Returns the
    board's end and the environment; the terminal stays open."""
    master, slave = os.openpty()
    tty.setraw(master)
    link = os.path.join(work, name)
    os.symlink(os.ttyname(slave), link)
    config = os.path.join(work, "config-" + name)
    write_profile(config, link)
    return master, desktop_env(display, config)


def xdotool(env, *args):
    return subprocess.run(["xdotool"] + list(args), env=env, capture_output=True, text=True).stdout


def windows_of(env, pid):
    return xdotool(env, "search", "--all", "--pid", str(pid), "--onlyvisible", "--name", ".").split()


def connect(env, pid, board, timeout):
    """Clicks velk's Connect button, through the X server's input (XTEST) as a
    mouse gives it, until the board is asked to report. The button sits at
    123,7 dialog units, 44 x 16 in size (7/4 and 12/8 pixels a unit). Returns
    the main window's id, or None."""
    deadline = time.time() + timeout
    main_window = None
    while not board.started.is_set() and time.time() < deadline:
        found = windows_of(env, pid)
        if found:
            main_window = found[0]
            shell = xdotool(env, "getwindowgeometry", "--shell", main_window)
            where = dict(line.split("=", 1) for line in shell.split())
            x = int(where["X"]) + (123 + 22) * 7 // 4
            y = int(where["Y"]) + (7 + 8) * 12 // 8
            xdotool(env, "mousemove", str(x), str(y), "click", "1")
        board.started.wait(2.0)
    return main_window if board.started.is_set() else None


def _tasks(pid):
    try:
        return os.listdir("/proc/%d/task" % pid)
    except OSError:
        return []


def run_ns(pid):
    """Time on a processor, all threads, in nanoseconds (schedstat: finer
    than the clock ticks of /proc/<pid>/stat)."""
    total = 0
    for task in _tasks(pid):
        try:
            with open("/proc/%d/task/%s/schedstat" % (pid, task)) as f:
                total += int(f.read().split()[0])
        except OSError:
            pass  # a thread that ended meanwhile
    return total


def wakeups(pid, main_thread_only=False):
    """Voluntary context switches, all threads (or the main one): each is a
    sleep that ended."""
    total = 0
    for task in [str(pid)] if main_thread_only else _tasks(pid):
        try:
            with open("/proc/%d/task/%s/status" % (pid, task)) as f:
                for line in f:
                    if line.startswith("voluntary_ctxt_switches:"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


def cpu_ticks(pid):
    """Clock ticks in user mode and in the kernel."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]), int(fields[12])


def page_faults(pid):
    """Minor and major page faults so far, all threads."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[7]), int(fields[9])


def rss_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def stop_all(children):
    """Ends the started processes, newest first."""
    for p in reversed(children):
        if p.poll() is None:
            p.send_signal(signal.SIGTERM)
    for p in reversed(children):
        try:
            p.wait(timeout=10)
        except subprocess.TimeoutExpired:
            p.kill()
