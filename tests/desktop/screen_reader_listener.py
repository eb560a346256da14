#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# A screen reader as the accessibility bus sees one: it says it is there
# (ScreenReaderEnabled), listens for object:state-changed:showing, and hears
# every key synchronously, taking DELAY_MS over each as a busy reader does.
# Each event it hears goes to LOG as one line; "ready" once it is listening.
# Usage: screen_reader_listener.py LOG DELAY_MS
import sys
import time

import dbus
import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

log = open(sys.argv[1], "a", buffering=1)
delay = int(sys.argv[2]) / 1000.0

bus = dbus.SessionBus()
props = dbus.Interface(bus.get_object("org.a11y.Bus", "/org/a11y/bus"), "org.freedesktop.DBus.Properties")
props.Set("org.a11y.Status", "ScreenReaderEnabled", dbus.Boolean(True))
Atspi.init()


def on_event(event):
    try:
        what = f"{event.source.get_role_name()} {event.source.get_name()}"
    except Exception as e:  # the object may be gone already
        what = f"gone ({e})"
    log.write(f"{event.type} {event.detail1} {what}\n")


def on_key(event):
    time.sleep(delay)
    log.write(f"key {event.type.value_nick} {event.id}\n")
    return False


events = Atspi.EventListener.new(on_event)
events.register("object:state-changed:showing")
keys = Atspi.DeviceListener.new(on_key)
presses_and_releases = (1 << Atspi.EventType.KEY_PRESSED_EVENT) | (1 << Atspi.EventType.KEY_RELEASED_EVENT)
for mask in range(0, 256):
    Atspi.register_keystroke_listener(keys, None, mask, presses_and_releases, Atspi.KeyListenerSyncType.SYNCHRONOUS)
log.write("ready\n")
Atspi.event_main()
