#!/usr/bin/env python3
"""What an OBS viewer gets from a live stream, and what it costs the client.

Reads /stream with ffmpeg (as OBS's media source does) for a while and prints
the frames per second ffmpeg decoded and the CPU the client used meanwhile
(the client's process and all its descendants: the web engine's helpers).

Either starts the stream page itself, live with the relay on
(build/bench/bench_stream --hold, under Xvfb), or attaches to a client that
is already streaming with its relay on:

  xvfb-run -a tests/probes/relay_viewer_probe.py [--bench build/bench/bench_stream]
  tests/probes/relay_viewer_probe.py --pid PID --port PORT
        [--seconds 20] [--warmup 5]
"""

import argparse
import os
import subprocess
import sys
import threading
import time

TICKS = os.sysconf("SC_CLK_TCK")


def tree_ticks(root):
    """utime + stime of a process and its descendants, in clock ticks."""
    parent, ticks = {}, {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        parent[int(entry)] = int(fields[1])
        ticks[int(entry)] = int(fields[11]) + int(fields[12])
    total = 0
    for pid in ticks:
        up, depth = pid, 0
        while up > 1 and depth < 10:
            if up == root:
                total += ticks[pid]
                break
            up, depth = parent.get(up, 0), depth + 1
    return total


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bench", default="build/bench/bench_stream")
    parser.add_argument("--pid", type=int)
    parser.add_argument("--port", type=int)
    parser.add_argument("--seconds", type=float, default=20)
    parser.add_argument("--warmup", type=float, default=5)
    args = parser.parse_args()

    client = None
    pid, port = args.pid, args.port
    if pid is None:
        client = subprocess.Popen([args.bench, "--hold"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                  text=True)
        for line in client.stdout:
            if line.startswith("live "):
                port = int(line.split()[1])
                break
        if port is None:
            client.kill()
            sys.exit("the stream page did not go live")
        pid = client.pid
    try:
        # Frames decoded so far, as ffmpeg reports them twice a second (its
        # stream clock counts 25 frames a second whatever arrives, so the wall
        # clock is taken here).
        ffmpeg = subprocess.Popen(
            ["ffmpeg", "-hide_banner", "-loglevel", "error", "-f", "mpjpeg", "-i", f"http://127.0.0.1:{port}/stream",
             "-f", "null", "-", "-progress", "pipe:1", "-stats_period", "0.5"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        decoded = {"frames": 0}

        def follow():
            for line in ffmpeg.stdout:
                if line.startswith("frame="):
                    decoded["frames"] = int(line.split("=", 1)[1])

        threading.Thread(target=follow, daemon=True).start()
        time.sleep(args.warmup)
        before, frames_before, started = tree_ticks(pid), decoded["frames"], time.monotonic()
        time.sleep(args.seconds)
        used, frames, window = tree_ticks(pid) - before, decoded["frames"] - frames_before, time.monotonic() - started
        ffmpeg.kill()
        ffmpeg.wait()
        print(f"ffmpeg decoded {frames} frames in {window:.1f} s: {frames / window:.1f} fps")
        print(f"client CPU meanwhile: {100.0 * used / TICKS / window:.1f} % of a core")
    finally:
        if client is not None:
            client.kill()
            client.wait()


if __name__ == "__main__":
    main()
