#!/usr/bin/env python3
"""Memory probe of the stream relay against pushes that announce big bodies.

Starts tests/probes/relay_probe_host (built as build/tests/relay_probe_host)
and runs two rounds against it, each with a fresh relay:

  heads    20 connections each send a push head (the page's push path, from
           its origin) announcing 16 MiB and
           then nothing more; the relay's resident memory (VmRSS) and address
           space (VmSize) are read a second later.
  trickle  20 connections each announce 16 MiB, send 15 MiB at once and then
           one byte a second; VmRSS is sampled while they trickle, and the
           probe counts how many connections the relay still holds open.

Prints the growth of each figure over the idle relay. A sound relay reserves
nothing for an announced length, takes only a few bodies at once, and closes
a trickling request at its deadline.

  tests/probes/relay_memory_probe.py [--host build/tests/relay_probe_host]
        [--port 8860] [--trickle-seconds 30]
"""

import argparse
import os
import select
import socket
import subprocess
import sys
import time

MIB = 1024 * 1024


def status(pid):
    figures = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            key, _, value = line.partition(":")
            if key in ("VmRSS", "VmSize"):
                figures[key] = int(value.split()[0]) * 1024
    return figures


def start_host(path, port):
    process = subprocess.Popen([path, str(port)], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    line = process.stdout.readline()
    if not line.startswith("listening"):
        process.kill()
        sys.exit(f"the relay did not start: {line!r}")
    time.sleep(0.5)
    return process, line.split()[2]


def push_head(port, path, length):
    return (f"POST {path} HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nOrigin: http://127.0.0.1:{port}\r\n"
            f"Content-Type: image/jpeg\r\nContent-Length: {length}\r\n\r\n").encode()


def connect(port):
    s = socket.create_connection(("127.0.0.1", port))
    s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    return s


def answered_or_closed(s):
    """True when the relay answered or closed this connection."""
    # Readable means an answer, the end of the stream or a reset arrived.
    readable, _, _ = select.select([s], [], [], 0)
    return bool(readable)


def mb(n):
    return f"{n / 1e6:7.1f} MB"


def round_heads(args):
    host, path = start_host(args.host, args.port)
    try:
        idle = status(host.pid)
        sockets = []
        for _ in range(20):
            s = connect(args.port)
            s.sendall(push_head(args.port, path, 16 * MIB))
            sockets.append(s)
        time.sleep(1.0)
        loaded = status(host.pid)
        refused = sum(1 for s in sockets if answered_or_closed(s))
        print(f"heads:   20 heads announcing 16 MiB: VmSize +{mb(loaded['VmSize'] - idle['VmSize'])}, "
              f"VmRSS +{mb(loaded['VmRSS'] - idle['VmRSS'])}; {refused} of 20 answered at once")
        for s in sockets:
            s.close()
    finally:
        host.kill()
        host.wait()


def round_trickle(args):
    host, path = start_host(args.host, args.port)
    try:
        idle = status(host.pid)
        body = b"\xff" * (15 * MIB)
        sockets = []
        for _ in range(20):
            s = connect(args.port)
            s.setblocking(False)
            sockets.append([s, push_head(args.port, path, 16 * MIB) + body])
        # Send every body as far as the relay takes it, all at once.
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline and any(rest for _, rest in sockets):
            writers = [s for s, rest in sockets if rest]
            _, writable, _ = select.select([], writers, [], 0.5)
            for entry in sockets:
                s, rest = entry
                if s in writable:
                    try:
                        n = s.send(rest[:4 * MIB])
                        entry[1] = rest[n:]
                    except OSError:
                        entry[1] = b""
        started = time.monotonic()
        print(f"trickle: sending the 20 bodies took {started - (deadline - 20):.1f} s")
        peak = 0
        samples = []
        next_sample = 0
        while True:
            elapsed = time.monotonic() - started
            if elapsed > args.trickle_seconds:
                break
            rss = status(host.pid)["VmRSS"] - idle["VmRSS"]
            peak = max(peak, rss)
            if elapsed >= next_sample:
                open_count = 0
                for s, _ in sockets:
                    try:
                        s.send(b"x")
                        if not answered_or_closed(s):
                            open_count += 1
                    except OSError:
                        pass
                samples.append((int(elapsed), rss, open_count))
                next_sample += 5
            time.sleep(1.0)
        print(f"trickle: 20 x 15 MiB then 1 byte/s for {args.trickle_seconds} s: VmRSS peak +{mb(peak)}")
        for elapsed, rss, open_count in samples:
            print(f"         at {elapsed:3d} s: VmRSS +{mb(rss)}, {open_count:2d} of 20 requests still open")
        for s, _ in sockets:
            s.close()
    finally:
        host.kill()
        host.wait()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    parser.add_argument("--host", default=os.path.join(root, "build", "tests", "relay_probe_host"))
    parser.add_argument("--port", type=int, default=8860)
    parser.add_argument("--trickle-seconds", type=int, default=30)
    args = parser.parse_args()
    round_heads(args)
    round_trickle(args)


if __name__ == "__main__":
    main()
