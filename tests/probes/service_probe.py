#!/usr/bin/env python3
"""Black-box probes of the reference service over real sockets.

Each probe starts its own velmora-service (an in-memory database, a data folder
under --data) on --port, does what a bad or busy client would do, and prints
figures. They need ulimit or load, so they are scripts rather than CTest tests;
the deterministic cases are covered by tests/integration/service_connection_test.

  service_probe.py --binary build/devservice/velmora-service --port 8870 all
  service_probe.py ... fd-exhaustion | leak | idle | close | framing | upload | signin
"""

import argparse
import json
import os
import resource
import socket
import subprocess
import sys
import threading
import time

HEALTH = b"GET /api/v1/health/ HTTP/1.1\r\nHost: probe\r\n\r\n"


class Service:
    def __init__(self, args, fd_limit=None, config=None, seed=False):
        self.args = args
        self.port = args.port
        os.makedirs(args.data, exist_ok=True)
        cmd = [args.binary, "--port", str(self.port), "--db", ":memory:", "--data-dir", args.data]
        if seed:
            cmd.append("--seed-demo")
        if config:
            path = os.path.join(args.data, "probe-config.json")
            with open(path, "w") as f:
                json.dump(config, f)
            cmd += ["--config", path]

        def limit():
            if fd_limit:
                resource.setrlimit(resource.RLIMIT_NOFILE, (fd_limit, fd_limit))

        Service.count = getattr(Service, "count", 0) + 1
        self.log_path = os.path.join(args.data, f"service-{Service.count}.log")
        self.log = open(self.log_path, "w")
        self.proc = subprocess.Popen(cmd, stdout=self.log, stderr=subprocess.STDOUT, preexec_fn=limit)
        deadline = time.time() + 60
        while time.time() < deadline:
            if health(self.port, 1.0)[0] == 200:
                return
            time.sleep(0.1)
        raise RuntimeError("the service did not start")

    def descriptors(self):
        try:
            return len(os.listdir(f"/proc/{self.proc.pid}/fd"))
        except OSError:
            return -1

    def log_lines(self, word):
        self.log.flush()
        with open(self.log_path, errors="replace") as f:
            return [line.rstrip() for line in f if word in line]

    def stop(self):
        self.proc.terminate()
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
        self.log.close()


def read_answer(sock, timeout):
    """Reads one answer (head and Content-Length body). Returns (status, head, body, closed_after)."""
    sock.settimeout(timeout)
    data = b""
    try:
        while b"\r\n\r\n" not in data:
            chunk = sock.recv(65536)
            if not chunk:
                break
            data += chunk
    except (socket.timeout, ConnectionError, OSError) as e:
        return 0, data, repr(e), None
    if b"\r\n\r\n" not in data:
        return 0, data, "closed without an answer" if not data else "incomplete", None
    head, _, body = data.partition(b"\r\n\r\n")
    status = int(head.split(b" ", 2)[1]) if head.startswith(b"HTTP/1.") else -1
    length = 0
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            length = int(value.strip())
    try:
        while len(body) < length:
            chunk = sock.recv(65536)
            if not chunk:
                break
            body += chunk
    except (socket.timeout, ConnectionError, OSError):
        pass
    return status, head, body, None


def exchange(port, data, timeout=10.0):
    with socket.create_connection(("127.0.0.1", port), timeout=timeout) as s:
        s.sendall(data)
        status, head, body, _ = read_answer(s, timeout)
        return status, head, body, closed_soon(s, 5.0)


def closed_soon(sock, within):
    """True when the peer closes (EOF or reset) within the time."""
    sock.settimeout(within)
    try:
        while True:
            chunk = sock.recv(65536)
            if not chunk:
                return True
    except socket.timeout:
        return False
    except (ConnectionError, OSError):
        return True


def health(port, timeout):
    start = time.monotonic()
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=timeout) as s:
            s.sendall(HEALTH)
            status = read_answer(s, timeout)[0]
    except OSError:
        status = 0
    return status, time.monotonic() - start


def wait_closed(sock, limit):
    """Seconds until the peer closed the connection, or None within the limit."""
    start = time.monotonic()
    sock.settimeout(limit)
    try:
        while True:
            chunk = sock.recv(65536)
            if not chunk:
                return time.monotonic() - start
    except socket.timeout:
        return None
    except (ConnectionError, OSError):
        return time.monotonic() - start


def probe_fd_exhaustion(args):
    """ulimit -n 64, 80 idle connections, then they leave: does /health/ answer again?"""
    print("== fd exhaustion: ulimit -n 64, 80 idle connections")
    for config, label in ((None, "default cap"), ({"max_connections": 1000}, "cap above the limit (accept errors)")):
        try:
            service = Service(args, fd_limit=64, config=config)
        except (RuntimeError, OSError) as e:
            # An older service refuses the unknown setting; the default run is the probe then.
            print(f"  [{label}] cannot start: {e}")
            continue
        try:
            for rnd in (1, 2):
                # Serve a few calls first, bad ones too, as a service that has
                # met earlier probes has (each bad client leaves after 1 s).
                for _ in range(5):
                    health(args.port, 5)
                for bad in (b"GET / HTTP/1.1\r\nHost p\r\n\r\n", b"GET /\x00 HTTP/1.1\r\n\r\n",
                            b"GET /api/v1/health/ HTTP/1.1\r\n"):
                    try:
                        with socket.create_connection(("127.0.0.1", args.port), timeout=5) as s:
                            s.sendall(bad)
                            closed_soon(s, 1.0)
                    except OSError:
                        pass
                clients = []
                for _ in range(80):
                    try:
                        clients.append(socket.create_connection(("127.0.0.1", args.port), timeout=5))
                    except OSError:
                        pass
                time.sleep(2)
                fds = service.descriptors()
                during = health(args.port, 3)
                for c in clients:
                    c.close()
                start = time.monotonic()
                status = 0
                while time.monotonic() - start < 30 and status != 200:
                    status, _ = health(args.port, 2)
                    if status != 200:
                        time.sleep(0.2)
                took = time.monotonic() - start
                print(f"  [{label}] round {rnd}: {len(clients)} connected, service holds {fds} descriptors;"
                      f" /health/ during: {during[0] or 'no answer'}"
                      f" ({during[1]:.1f} s); after the clients left: "
                      + (f"200 after {took:.1f} s" if status == 200 else "no answer within 30 s"))
            for line in service.log_lines("accept")[:4]:
                print(f"  [{label}] log: {line}")
        finally:
            service.stop()


def probe_leak(args):
    """ulimit -n 64: 70 clients each send a malformed request and leave; does /health/ still answer?"""
    print("== descriptors after bad clients: ulimit -n 64, 70 malformed requests, clients gone")
    service = Service(args, fd_limit=64)
    try:
        answered = 0
        for _ in range(70):
            try:
                with socket.create_connection(("127.0.0.1", args.port), timeout=5) as s:
                    s.sendall(b"POST /api/v1/auth/login/ HTTP/1.1\r\nHost: p\r\nContent-Length: 2\r\n"
                              b"Transfer-Encoding: chunked\r\n\r\n{}")
                    answered += read_answer(s, 1.0)[0] != 0
            except OSError:
                pass
        time.sleep(1)
        status, took = health(args.port, 10)
        print(f"  answered {answered} of 70; service holds {service.descriptors()} descriptors;"
              f" /health/ afterwards: {status or 'no answer'} ({took:.1f} s)")
    finally:
        service.stop()


def probe_idle(args):
    """Idle connection, half-sent head, keep-alive socket, trickled head: when does the service close them?"""
    print(f"== idle connections (watched for {args.idle_limit} s)")
    service = Service(args)
    try:
        idle = socket.create_connection(("127.0.0.1", args.port))
        half = socket.create_connection(("127.0.0.1", args.port))
        half.sendall(b"GET /api/v1/health/ HTTP/1.1\r\nHost: probe\r\n")
        keep = socket.create_connection(("127.0.0.1", args.port))
        keep.sendall(HEALTH)
        read_answer(keep, 10)
        results = {}

        def watch(name, sock):
            results[name] = wait_closed(sock, args.idle_limit)

        slow_head = b"GET /api/v1/health/ HTTP/1.1\r\nHost: probe\r\nX-Slow: " + b"a" * 10000

        def trickle():
            s = socket.create_connection(("127.0.0.1", args.port))
            start = time.monotonic()
            s.settimeout(0.1)
            sent = 0
            while time.monotonic() - start < args.idle_limit:
                try:
                    if not s.recv(1024):
                        results["trickled head (1 byte/s)"] = time.monotonic() - start
                        return
                except socket.timeout:
                    pass
                except OSError:
                    results["trickled head (1 byte/s)"] = time.monotonic() - start
                    return
                if time.monotonic() - start >= sent:
                    try:
                        s.send(slow_head[sent : sent + 1])
                    except OSError:
                        results["trickled head (1 byte/s)"] = time.monotonic() - start
                        return
                    sent += 1
            results["trickled head (1 byte/s)"] = None

        threads = [threading.Thread(target=watch, args=(n, s)) for n, s in
                   (("idle connection", idle), ("half-sent head", half), ("keep-alive after an answer", keep))]
        threads.append(threading.Thread(target=trickle))
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        for name, took in results.items():
            print(f"  {name}: " + (f"closed after {took:.1f} s" if took is not None else
                                   f"still open after {args.idle_limit} s"))
    finally:
        service.stop()


def probe_close(args):
    print("== Connection: close and HTTP/1.0")
    service = Service(args)
    try:
        cases = [
            ("HTTP/1.1 Connection: close", b"GET /api/v1/health/ HTTP/1.1\r\nHost: p\r\nConnection: close\r\n\r\n"),
            ("HTTP/1.0", b"GET /api/v1/health/ HTTP/1.0\r\n\r\n"),
            ("HTTP/1.0 keep-alive", b"GET /api/v1/health/ HTTP/1.0\r\nConnection: keep-alive\r\n\r\n"),
            ("HTTP/1.1 (keep-alive)", HEALTH),
        ]
        for name, data in cases:
            status, head, _, closed = exchange(args.port, data)
            print(f"  {name}: {status}, closed after the answer: {'yes' if closed else 'no (within 5 s)'}")
    finally:
        service.stop()


def probe_framing(args):
    print("== malformed and conflicting requests")
    service = Service(args)
    try:
        body = b'{"email":"a@b.cd","password":"x"}'
        n = str(len(body)).encode()
        cases = [
            ("two Content-Length values", b"POST /api/v1/auth/login/ HTTP/1.1\r\nHost: p\r\nContent-Length: " + n
             + b"\r\nContent-Length: 3\r\nContent-Type: application/json\r\n\r\n" + body),
            ("Content-Length with chunked", b"POST /api/v1/auth/login/ HTTP/1.1\r\nHost: p\r\nContent-Length: " + n
             + b"\r\nTransfer-Encoding: chunked\r\nContent-Type: application/json\r\n\r\n" + body),
            ("malformed request line", b"GET  /api/v1/health/ HTTP/1.1 extra\r\nHost: p\r\n\r\n"),
            ("HTTP/0.9", b"GET /api/v1/health/\r\n\r\n"),
            ("binary", bytes(range(256)) * 4),
            ("bad header line", b"GET /api/v1/health/ HTTP/1.1\r\nHost p\r\n\r\n"),
        ]
        for name, data in cases:
            status, _, _, closed = exchange(args.port, data)
            print(f"  {name}: {status or 'no answer'}, closed: {'yes' if closed else 'no (within 5 s)'}")
        print(f"  /health/ afterwards: {health(args.port, 5)[0]}")
    finally:
        service.stop()


def login(port, timeout=300, email="demo@velmora.local", password="velmora-demo"):
    with socket.create_connection(("127.0.0.1", port), timeout=timeout) as s:
        body = json.dumps({"email": email, "password": password}).encode()
        s.sendall(b"POST /api/v1/auth/login/ HTTP/1.1\r\nHost: p\r\nContent-Type: application/json\r\n"
                  b"Content-Length: " + str(len(body)).encode() + b"\r\n\r\n" + body)
        status, _, body, _ = read_answer(s, timeout)
        return status, body


def upload(port, size, chunked, payment, token, read_first):
    """Sends a proof upload of `size` bytes, reading the answer while sending
    (read_first) or only after sending it all (as many simple clients do).
    Returns the status (0: no answer)."""
    boundary = b"XyZprobe"
    pre = (b"--" + boundary + b"\r\nContent-Disposition: form-data; name=\"proof_image\"; filename=\"a.png\"\r\n"
           b"Content-Type: image/png\r\n\r\n\x89PNG\r\n\x1a\n")
    post = b"\r\n--" + boundary + b"--\r\n"
    total = len(pre) + size + len(post)
    head = (f"POST /api/v1/auth/payments/{payment}/proof/ HTTP/1.1\r\nHost: p\r\nAuthorization: Bearer {token}\r\n"
            f"Content-Type: multipart/form-data; boundary={boundary.decode()}\r\n").encode()
    head += b"Transfer-Encoding: chunked\r\n\r\n" if chunked else f"Content-Length: {total}\r\n\r\n".encode()
    s = socket.create_connection(("127.0.0.1", port), timeout=60)
    result = {}

    def send():
        try:
            s.sendall(head)
            block = b"x" * 65536
            pieces = [pre] + [block] * (size // len(block)) + [b"x" * (size % len(block)), post]
            for p in pieces:
                if not p:
                    continue
                s.sendall(b"%x\r\n" % len(p) + p + b"\r\n" if chunked else p)
            if chunked:
                s.sendall(b"0\r\n\r\n")
        except OSError as e:
            result["send"] = repr(e)

    if read_first:
        t = threading.Thread(target=send)
        t.start()
        status, _, body, _ = read_answer(s, 60)
        t.join()
    else:
        send()
        status, _, body, _ = read_answer(s, 60)
    s.close()
    return status if "send" not in result else (status, "reset while sending")


def probe_upload(args):
    print(f"== refused uploads ({args.runs} runs each)")
    service = Service(args, seed=True)
    try:
        status, body = login(args.port)
        token = json.loads(body)["access"]
        with socket.create_connection(("127.0.0.1", args.port), timeout=30) as s:
            req = json.dumps({"pack_id": "starter", "currency": "usdttrc20"}).encode()
            s.sendall(b"POST /api/v1/auth/payments/create/ HTTP/1.1\r\nHost: p\r\nContent-Type: application/json\r\n"
                      b"Authorization: Bearer " + token.encode() + b"\r\nContent-Length: "
                      + str(len(req)).encode() + b"\r\n\r\n" + req)
            st, _, pbody, _ = read_answer(s, 30)
        payment = json.loads(pbody).get("payment_id") or json.loads(pbody).get("id")
        if not payment:
            print(f"  cannot create a payment: {st} {pbody[:200]!r}")
            return
        for read_first in (True, False):
            for chunked in (False, True):
                counts = {}
                for _ in range(args.runs):
                    st = upload(args.port, 30 * 1024 * 1024, chunked, payment, token, read_first)
                    counts[st] = counts.get(st, 0) + 1
                label = ("chunked 30 MiB" if chunked else "30 MiB with Content-Length") + (
                    ", read while sending" if read_first else ", read after sending")
                print(f"  {label}: " + ", ".join(f"{k or 'no answer'}: {v}" for k, v in sorted(counts.items(), key=str)))
    finally:
        service.stop()


def probe_signin(args):
    service = Service(args, seed=True)
    try:
        for label, same in (("of the demo account", True), ("of different (unknown) addresses", False)):
            print(f"== /health/ during {args.signins} parallel sign-ins {label}")
            statuses = []
            lock = threading.Lock()

            def one(i):
                st, _ = login(args.port) if same else login(args.port, email=f"probe{i}@example.com")
                with lock:
                    statuses.append(st)

            threads = [threading.Thread(target=one, args=(i,)) for i in range(args.signins)]
            start = time.monotonic()
            for t in threads:
                t.start()
            time.sleep(0.3)
            worst = 0.0
            polls = 0
            while any(t.is_alive() for t in threads):
                st, took = health(args.port, 120)
                worst = max(worst, took)
                polls += 1
                time.sleep(0.1)
            for t in threads:
                t.join()
            total = time.monotonic() - start
            summary = {s: statuses.count(s) for s in set(statuses)}
            print(f"  sign-ins: {summary} in {total:.1f} s; /health/ polled {polls} times, slowest {worst:.2f} s")
    finally:
        service.stop()


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--binary", default="build/devservice/velmora-service")
    p.add_argument("--port", type=int, default=8870)
    p.add_argument("--data", default="/tmp/service/probe")
    p.add_argument("--idle-limit", type=int, default=60, help="how long the idle probe watches")
    p.add_argument("--runs", type=int, default=10, help="uploads per kind")
    p.add_argument("--signins", type=int, default=50)
    p.add_argument("probe", nargs="+",
                   choices=["all", "fd-exhaustion", "leak", "idle", "close", "framing", "upload", "signin"])
    args = p.parse_args()
    probes = {
        "fd-exhaustion": probe_fd_exhaustion,
        "leak": probe_leak,
        "idle": probe_idle,
        "close": probe_close,
        "framing": probe_framing,
        "upload": probe_upload,
        "signin": probe_signin,
    }
    chosen = list(probes) if "all" in args.probe else args.probe
    for name in chosen:
        probes[name](args)
    return 0


if __name__ == "__main__":
    sys.exit(main())
