#!/usr/bin/env python3
"""A second process on the program's single-program socket. Usage:
  local_socket.py send PATH TEXT    connects, sends TEXT (\\n for line ends),
                                    prints each answer line, then "closed
                                    after N.N s" once the program closes it
                                    (or "open" after 30 s)
  local_socket.py hung PATH READY   listens like a copy that has stopped
                                    answering: a backlog that is full and
                                    never accepted; writes READY when so,
                                    ends after 3 minutes"""

import os
import socket
import sys
import time


def send(path: str, text: str) -> int:
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.connect(path)
    start = time.monotonic()
    if text:
        s.sendall(text.replace("\\n", "\n").encode())
    s.settimeout(30)
    received = b""
    try:
        while True:
            chunk = s.recv(4096)
            if not chunk:
                print(received.decode(errors="replace"), end="")
                print("closed after %.1f s" % (time.monotonic() - start))
                return 0
            received += chunk
    except socket.timeout:
        print(received.decode(errors="replace"), end="")
        print("open")
        return 0


def hung(path: str, ready: str) -> int:
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    server.bind(path)
    server.listen(0)
    # One connection waiting fills a backlog of 0: the next connect finds
    # it full, as with a copy that no longer accepts.
    waiting = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    waiting.connect(path)
    probe = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    probe.setblocking(False)
    try:
        probe.connect(path)
        full = False
    except BlockingIOError:
        full = True
    with open(ready, "w") as f:
        f.write("full\n" if full else "not full\n")
    # Long enough for the start beside it; never longer than a test.
    time.sleep(180)
    return 0


def main() -> int:
    if sys.argv[1] == "send":
        return send(sys.argv[2], sys.argv[3])
    if sys.argv[1] == "hung":
        return hung(sys.argv[2], sys.argv[3])
    return 2


if __name__ == "__main__":
    sys.exit(main())
