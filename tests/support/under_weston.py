#!/usr/bin/env python3
"""Runs one command inside a headless Wayland compositor of its own, then stops the compositor.

Each run gets a private runtime folder (XDG_RUNTIME_DIR, mode 0700) holding the compositor's socket, its
configuration and its log, so that runs side by side never meet, as root as well as a user, without a network.
The command sees WAYLAND_DISPLAY and QT_QPA_PLATFORM=wayland, and no X11 display. The compositor dies with this
script (parent-death signal), also when the test runner kills it at a time-out. The command's exit status is this
script's; a compositor that does not come up fails the run with status 2.

  under_weston.py [--scale N] [--size WxH] [--private-home] [--expect-app-id ID] -- COMMAND ARGS...

--private-home gives the command a home folder of its own inside the runtime folder, whose settings send the
update request to a closed loopback port (for running the program itself). --expect-app-id logs the Wayland
protocol of the session and fails the run when no window of the command announced that application id to the
compositor (xdg_toplevel.set_app_id).
"""

import argparse
import ctypes
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SOCKET = "wayland-tavrin-test"
STARTUP_SECONDS = 15


def die_with_parent():
    # PR_SET_PDEATHSIG: the compositor gets SIGTERM when this script ends, however it ends.
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(1, signal.SIGTERM, 0, 0, 0)


def write_config(folder):
    path = os.path.join(folder, "weston.ini")
    with open(path, "w", encoding="utf-8") as config:
        # No panel (it would take space from the windows), no screen blanking, no on-screen keyboard client.
        config.write("[core]\nidle-time=0\n\n[shell]\npanel-position=none\nlocking=false\n\n"
                     "[input-method]\npath=/bin/true\n")
    return path


def start_compositor(folder, scale, width, height, log_protocol):
    log = os.path.join(folder, "weston.log")
    command = ["weston", "--backend=headless-backend.so", "--socket=" + SOCKET, "--idle-time=0",
               "--width=%d" % width, "--height=%d" % height, "--scale=%d" % scale,
               "--config=" + write_config(folder), "--log=" + log]
    if log_protocol:
        command.append("--logger-scopes=log,proto")
    environment = dict(os.environ, XDG_RUNTIME_DIR=folder)
    for name in ("WAYLAND_DISPLAY", "WAYLAND_SOCKET", "DISPLAY"):
        environment.pop(name, None)
    process = subprocess.Popen(command, env=environment, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, preexec_fn=die_with_parent)
    socket = os.path.join(folder, SOCKET)
    deadline = time.monotonic() + STARTUP_SECONDS
    while time.monotonic() < deadline:
        if process.poll() is not None:
            break
        # The socket exists once the compositor listens; its shell is loaded before that.
        if os.path.exists(socket):
            return process, log
        time.sleep(0.02)
    stop(process)
    sys.stderr.write("under_weston: the compositor did not start; its log:\n")
    if os.path.exists(log):
        with open(log, encoding="utf-8", errors="replace") as text:
            sys.stderr.write(text.read())
    sys.exit(2)


def stop(process):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def private_home(folder):
    home = os.path.join(folder, "home")
    settings = os.path.join(home, ".config", "tavrin")
    os.makedirs(settings)
    with open(os.path.join(settings, "Settings.json"), "w", encoding="utf-8") as file:
        json.dump({"updateHost": "127.0.0.1:1", "requestTimeout": 5}, file)
    return {"HOME": home, "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_CACHE_HOME": os.path.join(home, ".cache"), "XDG_STATE_HOME": os.path.join(home, ".local", "state"),
            "XDG_DATA_HOME": os.path.join(home, ".local", "share")}


def announced_app_ids(log):
    with open(log, encoding="utf-8", errors="replace") as text:
        return set(re.findall(r'xdg_toplevel@\d+\.set_app_id\("([^"]*)"\)', text.read()))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--scale", type=int, default=1)
    parser.add_argument("--size", default="1280x800")
    parser.add_argument("--private-home", action="store_true")
    parser.add_argument("--expect-app-id")
    # Runs whose window state races the compositor's answers (full screen right after leaving it) may take a second
    # run under a fresh compositor; a failure there still fails, and the first one is reported on standard error.
    parser.add_argument("--attempts", type=int, default=1)
    parser.add_argument("command", nargs=argparse.REMAINDER)
    arguments = parser.parse_args()
    command = arguments.command[1:] if arguments.command[:1] == ["--"] else arguments.command
    if not command:
        parser.error("no command given")
    width, height = (int(n) for n in arguments.size.split("x"))

    # A runner's time-out or an interrupt ends this script through the clean-up below, not around it.
    for signal_number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(signal_number, lambda number, frame: sys.exit(128 + number))
    status = 1
    for attempt in range(1, arguments.attempts + 1):
        status = run_once(arguments, command, width, height)
        if status == 0:
            break
        if attempt < arguments.attempts:
            sys.stderr.write("under_weston: attempt %d ended with status %d; again under a fresh compositor\n"
                             % (attempt, status))
    return status


def run_once(arguments, command, width, height):
    folder = tempfile.mkdtemp(prefix="tavrin-weston-")
    os.chmod(folder, 0o700)
    compositor = None
    test = None
    try:
        compositor, log = start_compositor(folder, arguments.scale, width, height, arguments.expect_app_id)
        environment = dict(os.environ, XDG_RUNTIME_DIR=folder, WAYLAND_DISPLAY=SOCKET, QT_QPA_PLATFORM="wayland",
                           TAVRIN_TEST_COMPOSITOR_SCALE=str(arguments.scale))
        environment.pop("DISPLAY", None)
        if arguments.private_home:
            environment.update(private_home(folder))
        test = subprocess.Popen(command, env=environment)
        status = test.wait()
        if status == 0 and arguments.expect_app_id:
            seen = announced_app_ids(log)
            if arguments.expect_app_id not in seen:
                sys.stderr.write("under_weston: no window announced the application id %s (seen: %s)\n"
                                 % (arguments.expect_app_id, ", ".join(sorted(seen)) or "none"))
                status = 1
        return status
    finally:
        if test:
            stop(test)
        if compositor:
            stop(compositor)
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
