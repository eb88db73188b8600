#!/usr/bin/env python3
"""Probe of the client's HTTP layer against replies that never end or are huge.

Serves four kinds of reply on 127.0.0.1 and makes one call to each with
tests/probes/http_probe_client (built as build/tests/http_probe_client), which
prints how the call ended, how long it took and its peak resident memory:

  huge      a 200 MB reply with its Content-Length
  unsized   a 400 MB reply without a length (it ends when the server closes)
  trickle   the whole reply, head included, one byte a second
  stall     the head and part of the body, then nothing

A call still running after --limit seconds is stopped and reported as still
waiting. A sound client refuses the big replies at its size limit with little
memory, and gives up on the slow ones at its transfer time-out.

  tests/probes/client_reply_probe.py [--client build/tests/http_probe_client]
        [--port 8863] [--limit 45]
"""

import argparse
import os
import socketserver
import subprocess
import threading
import time

MB = 1000 * 1000


class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        request = b""
        while b"\r\n\r\n" not in request:
            data = self.request.recv(4096)
            if not data:
                return
            request += data
        path = request.split(b" ")[1].decode()
        body = b'{"detail":"ok"}'
        try:
            if path == "/huge":
                self.request.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                     b"Content-Length: %d\r\nConnection: close\r\n\r\n" % (200 * MB))
                chunk = b" " * MB
                for _ in range(200):
                    self.request.sendall(chunk)
            elif path == "/unsized":
                self.request.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n")
                chunk = b" " * MB
                for _ in range(400):
                    self.request.sendall(chunk)
            elif path == "/trickle":
                reply = (b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: %d\r\n"
                         b"Connection: close\r\n\r\n" % len(body)) + body
                for i in range(len(reply)):
                    self.request.sendall(reply[i:i + 1])
                    time.sleep(1)
            elif path == "/stall":
                self.request.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                     b"Content-Length: %d\r\nConnection: close\r\n\r\n" % len(body) + body[:5])
                time.sleep(3600)
        except OSError:
            pass


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def peak_rss(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return " ".join(line.split()[1:])
    except OSError:
        pass
    return "?"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    parser.add_argument("--client", default=os.path.join(root, "build", "tests", "http_probe_client"))
    parser.add_argument("--port", type=int, default=8863)
    parser.add_argument("--limit", type=int, default=45)
    args = parser.parse_args()

    server = Server(("127.0.0.1", args.port), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    try:
        for case in ("huge", "unsized", "trickle", "stall"):
            process = subprocess.Popen([args.client, f"http://127.0.0.1:{args.port}/{case}"],
                                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
            started = time.monotonic()
            peak = "?"
            while process.poll() is None and time.monotonic() - started < args.limit:
                peak = peak_rss(process.pid)
                time.sleep(0.2)
            if process.poll() is None:
                peak = peak_rss(process.pid)
                process.kill()
                process.wait()
                print(f"{case:8s} still waiting after {args.limit} s; peak RSS {peak}")
            else:
                print(f"{case:8s} {process.stdout.read().strip()}")
    finally:
        server.shutdown()


if __name__ == "__main__":
    main()
