#!/usr/bin/env python3
"""Flood probe of the stream relay while a stream is live.

Starts the live stream page with its relay on (build/bench/bench_stream
--hold, under Xvfb) with the client's descriptor limit at 1,024, as on a
desktop, reads /stream as OBS would, and then keeps about 1,100 idle
connections open against the relay (re-opening each one the relay closes)
for a while. Prints, second by second, the frames the viewer received, the
page's status line and the client's open descriptors, and at the end how the
flood was met. A sound relay caps its connections and closes the rest at
once, keeps descriptors for the web engine, and the page keeps streaming.

  xvfb-run -a tests/probes/relay_flood_probe.py [--bench build/bench/bench_stream]
        [--connections 1100] [--nofile 1024] [--seconds 20]
"""

import argparse
import os
import resource
import select
import socket
import subprocess
import sys
import threading
import time


def count_fds(pid):
    try:
        return len(os.listdir(f"/proc/{pid}/fd"))
    except OSError:
        return -1


class StreamReader(threading.Thread):
    """Reads /stream and counts whole parts."""

    def __init__(self, port):
        super().__init__(daemon=True)
        self.port = port
        self.parts = 0
        self.ended = False

    def run(self):
        try:
            s = socket.create_connection(("127.0.0.1", self.port))
            s.sendall(f"GET /stream HTTP/1.1\r\nHost: 127.0.0.1:{self.port}\r\n\r\n".encode())
            buffer = b""
            while True:
                data = s.recv(1 << 20)
                if not data:
                    break
                buffer += data
                while True:
                    at = buffer.find(b"Content-Length: ")
                    body = buffer.find(b"\r\n\r\n", at) if at >= 0 else -1
                    if body < 0:
                        break
                    size = int(buffer[at + 16:body])
                    if len(buffer) < body + 4 + size:
                        break
                    self.parts += 1
                    buffer = buffer[body + 4 + size:]
        except OSError:
            pass
        self.ended = True


class Flood:
    """Keeps `count` idle connections open, re-opening the ones closed."""

    def __init__(self, port, count):
        self.port = port
        self.count = count
        self.sockets = []
        self.opened = 0
        self.closed_at_once = 0  # closed by the relay within a second of opening
        self.refused = 0
        self.born = {}

    def top_up(self):
        while len(self.sockets) < self.count:
            s = socket.socket()
            s.setblocking(False)
            try:
                s.connect(("127.0.0.1", self.port))
            except BlockingIOError:
                pass
            except OSError:
                self.refused += 1
                s.close()
                return
            self.sockets.append(s)
            self.born[s] = time.monotonic()
            self.opened += 1

    def reap(self):
        if not self.sockets:
            return
        poller = select.poll()
        by_fd = {s.fileno(): s for s in self.sockets}
        for fd in by_fd:
            poller.register(fd, select.POLLIN)
        readable = [by_fd[fd] for fd, _ in poller.poll(0)]
        now = time.monotonic()
        for s in readable:
            try:
                gone = s.recv(1) == b""
            except OSError:
                gone = True
            if gone:
                if now - self.born.pop(s, now) < 1.0:
                    self.closed_at_once += 1
                self.sockets.remove(s)
                s.close()

    def close(self):
        for s in self.sockets:
            s.close()
        self.sockets = []


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bench", default="build/bench/bench_stream")
    parser.add_argument("--connections", type=int, default=1100)
    parser.add_argument("--nofile", type=int, default=1024)
    parser.add_argument("--seconds", type=int, default=20)
    args = parser.parse_args()

    # The probe itself needs more descriptors than the flood.
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, max(soft, args.connections + 256)), hard))

    client = subprocess.Popen(
        ["prlimit", f"--nofile={args.nofile}:{args.nofile}", args.bench, "--hold"],
        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    port = None
    deadline = time.monotonic() + 90
    while time.monotonic() < deadline:
        line = client.stdout.readline()
        if not line:
            break
        if line.startswith("live "):
            port = int(line.split()[1])
            break
    if port is None:
        client.kill()
        sys.exit("the stream page did not go live")
    status = {"line": ""}

    def follow():
        for line in client.stdout:
            status["line"] = line.strip()

    threading.Thread(target=follow, daemon=True).start()
    reader = StreamReader(port)
    reader.start()

    def second(label, flood=None):
        before = reader.parts
        end = time.monotonic() + 1
        while time.monotonic() < end:
            if flood:
                flood.reap()
                flood.top_up()
            time.sleep(0.05)
        alive = client.poll() is None
        print(f"{label:8} viewer {reader.parts - before:3d} fps  client fds {count_fds(client.pid):5d}  "
              f"{'alive' if alive else 'ENDED'}  {status['line']}", flush=True)
        return reader.parts - before, alive

    try:
        run(args, client, reader, second)
    finally:
        if client.poll() is None:
            client.kill()
            client.wait()


def run(args, client, reader, second):
    port = reader.port
    baseline = [second("before")[0] for _ in range(5)]
    flood = Flood(port, args.connections)
    during = []
    alive = True
    for _ in range(args.seconds):
        fps, alive = second("flood", flood)
        during.append(fps)
        if not alive:
            break
    opened, closed_at_once, refused = flood.opened, flood.closed_at_once, flood.refused
    flood.close()
    after = [second("after")[0] for _ in range(3)] if alive else []

    def median(values):
        return sorted(values)[len(values) // 2] if values else 0

    print(f"flood: {opened} connections opened, {closed_at_once} closed by the relay within a second, "
          f"{refused} refused by the system")
    print(f"viewer fps median: before {median(baseline)}, during {median(during)}, after {median(after)}")
    print(f"client {'kept running' if alive else 'ENDED during the flood'}; viewer stream "
          f"{'ended' if reader.ended else 'still open'}")


if __name__ == "__main__":
    main()
