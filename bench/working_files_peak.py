#!/usr/bin/python3
"""Runs a command and prints the most that the spreadsheet library's working files held at once while
it ran: the memory they take in the file system in memory, which the process's resident size does not
count.

    /usr/bin/python3 bench/working_files_peak.py [--root DIR] [--match REGEX] -- COMMAND [ARGS...]

The command runs with $XDG_RUNTIME_DIR set to ROOT (by default a new folder of its own in /dev/shm,
removed at the end), so the program makes its working folders there and nowhere else. The library
unlinks each working file as soon as it has made it, so the files cannot be listed; they are found
instead through the command's open descriptors (/proc/PID/fd), and each counts with the space its file
takes (its blocks, as du counts them). Files that are named in ROOT and not open (the second writing's
workbook) count too, each file once. --match adds the open files whose path matches REGEX wherever they
are: '/tmp\\.[^/]*$' with the document's folder on disk finds the working files of a build that kept
them beside the document. When ROOT is a file system of its own (a tmpfs mounted there), its used
space is followed as well, which counts every byte of it whatever holds it.

The poller reads /proc as fast as it can (every 0.1 to 0.3 ms on this machine); a state that lasts
less than that can be missed, but the working files grow with the rows and shrink only as each part is
packed, so their largest state lasts for the packing of the sheet.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time


def open_files(pid, root, match):
    """(dev, inode) -> bytes of each file the process holds open in ROOT or matching MATCH."""
    found = {}
    folder = f"/proc/{pid}/fd"
    try:
        descriptors = os.listdir(folder)
    except OSError:
        return found
    for fd in descriptors:
        path = os.path.join(folder, fd)
        try:
            target = os.readlink(path)
            if not (target.startswith(root + "/") or (match and match.search(target.removesuffix(" (deleted)")))):
                continue
            info = os.stat(path)
        except OSError:
            continue
        found[(info.st_dev, info.st_ino)] = info.st_blocks * 512
    return found


def named_files(root):
    found = {}
    for folder, _, files in os.walk(root):
        for name in files:
            try:
                info = os.lstat(os.path.join(folder, name))
            except OSError:
                continue
            found[(info.st_dev, info.st_ino)] = info.st_blocks * 512
    return found


def used_bytes(root):
    s = os.statvfs(root)
    return (s.f_blocks - s.f_bfree) * s.f_frsize


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root")
    parser.add_argument("--match")
    parser.add_argument("command", nargs="+")
    args = parser.parse_args()
    root = args.root or tempfile.mkdtemp(prefix="tq-bench-runtime-", dir="/dev/shm")
    made = args.root is None
    root = os.path.realpath(root)
    match = re.compile(args.match) if args.match else None
    mounted = os.path.ismount(root)
    with open("/proc/loadavg") as f:
        print("load average before:", f.read().strip())
    env = dict(os.environ, XDG_RUNTIME_DIR=root)
    env.setdefault("QT_QPA_PLATFORM", "offscreen")
    base = used_bytes(root) if mounted else 0
    peak, peak_used, polls = 0, 0, 0
    start = time.perf_counter()
    child = subprocess.Popen(args.command, env=env)
    while child.poll() is None:
        files = named_files(root)
        files.update(open_files(child.pid, root, match))
        peak = max(peak, sum(files.values()))
        if mounted:
            peak_used = max(peak_used, used_bytes(root) - base)
        polls += 1
    elapsed = time.perf_counter() - start
    if made:
        shutil.rmtree(root, ignore_errors=True)
    print(f"working files at most: {peak / 1048576:.1f} MB ({polls} polls in {elapsed:.1f} s, "
          f"one every {1000 * elapsed / max(polls, 1):.2f} ms)")
    if mounted:
        print(f"used space of the file system at {root} at most: {peak_used / 1048576:.1f} MB")
    with open("/proc/loadavg") as f:
        print("load average after:", f.read().strip())
    sys.exit(child.returncode)


if __name__ == "__main__":
    main()
