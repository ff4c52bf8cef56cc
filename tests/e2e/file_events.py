#!/usr/bin/python3
"""Writes what happens to the names in one folder, as the kernel reports it
(inotify), one "EVENT name" a line:

  CREATE, CLOSE_WRITE, MOVED_FROM, MOVED_TO, DELETE

The first line, "watching", says that the watch is set.

    file_events.py <folder> <output file>
"""
import ctypes
import os
import struct
import sys

EVENTS = [(0x100, "CREATE"), (0x8, "CLOSE_WRITE"), (0x40, "MOVED_FROM"),
          (0x80, "MOVED_TO"), (0x200, "DELETE")]
HEADER = struct.Struct("iIII")  # wd, mask, cookie, length of the name


def main():
    folder, output = sys.argv[1], sys.argv[2]
    libc = ctypes.CDLL(None, use_errno=True)
    fd = libc.inotify_init1(os.O_CLOEXEC)
    if fd < 0:
        sys.exit("inotify_init1: " + os.strerror(ctypes.get_errno()))
    mask = 0
    for bit, _ in EVENTS:
        mask |= bit
    if libc.inotify_add_watch(fd, os.fsencode(folder), mask) < 0:
        sys.exit("inotify_add_watch: " + os.strerror(ctypes.get_errno()))
    with open(output, "a", buffering=1, encoding="utf-8") as out:
        out.write("watching\n")
        while True:
            data = os.read(fd, 65536)
            at = 0
            while at < len(data):
                _, got, _, length = HEADER.unpack_from(data, at)
                name = data[at + HEADER.size:at + HEADER.size + length].rstrip(b"\0")
                at += HEADER.size + length
                for bit, label in EVENTS:
                    if got & bit:
                        out.write(label + " " + os.fsdecode(name) + "\n")


if __name__ == "__main__":
    main()
