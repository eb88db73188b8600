#!/usr/bin/python3
"""Checks through AT-SPI that a screen reader can use the stream page: its web
content is in the client's accessibility tree, START, STOP, OBS, Back, the
camera and resolution lists and the status line are there with word names
(no glyphs), and a user can start a stream, see it live and leave it, asked
first, by those names alone.

    tests/ui/accessibility_stream_check.py --client build/host/velmora \
        --service build/devservice/velmora-service \
        --fake-sdk tests/fixtures/fake_sdk/rt.js

Starts the reference service (in-memory database, demo account) on a free
port, runs the client against it with the fake realtime SDK and Chromium's
fake camera, and exits 0 when every check passes, 77 when there is no display
to run on, 1 otherwise.
"""

import argparse
import os
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "fixtures"))
sys.path.insert(0, HERE)
import atspi_tree  # noqa: E402
import accessibility_check as a11y  # noqa: E402
from accessibility_check import check  # noqa: E402

# What a button or a badge of the page must not be named by.
GLYPHS = "▶■←↻😊⏳⚠⏹"

CHROMIUM_FLAGS = ("--use-fake-device-for-media-stream --disable-gpu --no-first-run "
                  "--disable-background-networking --disable-component-update --disable-sync")


def page_nodes(client):
    """The showing nodes of the stream page's web content (its document is titled "Stream")."""
    nodes = client.nodes()
    for i, node in enumerate(nodes):
        if node.role == "document web" and node.name == "Stream":
            inside = []
            for n in nodes[i + 1:]:
                if n.depth <= node.depth:
                    break
                inside.append(n)
            return inside
    return []


def has_text(nodes, text):
    return any(n.name == text for n in nodes)


def enabled(node):
    import pyatspi

    return node is not None and node.obj.getState().contains(pyatspi.STATE_ENABLED)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--client", required=True)
    parser.add_argument("--service", required=True)
    parser.add_argument("--fake-sdk", required=True)
    args = parser.parse_args()
    if not os.environ.get("DISPLAY"):
        print("No X display: skipped.")
        return 77

    log = tempfile.NamedTemporaryFile("w", prefix="velmora-a11y-stream-", suffix=".log", delete=False)
    service, origin = a11y.start_service(args.service, log)
    env = {
        "VELMORA_API_ORIGIN": origin,
        "VELMORA_REALTIME_SDK": os.path.abspath(args.fake_sdk),
        "QTWEBENGINE_CHROMIUM_FLAGS": CHROMIUM_FLAGS,
    }
    try:
        with atspi_tree.Client([args.client], env, log=log) as client:
            # ---- sign in, then the stream screen through "Go to address" ----
            client.find_one("Sign In", "push button", timeout=180)
            time.sleep(1.5)
            client.click(client.find_one("Email address", "text"))
            client.type_text(a11y.DEMO_EMAIL)
            client.click(client.find("Password", "password text")[0])
            client.type_text(a11y.DEMO_PASSWORD)
            client.key("Return")
            client.find_one("Top Up", "push button", timeout=120)
            time.sleep(1)
            client.key("ctrl+l")
            client.find_one("Go to address", "text", timeout=30)
            client.type_text("/stream")
            client.key("Return")

            # ---- the page, read as a screen reader reads it ----
            client.find_one("START", "push button", timeout=180)
            client.wait(lambda: has_text(page_nodes(client), "Ready — press START to begin"), 60,
                        "the status line")
            time.sleep(1)
            nodes = page_nodes(client)
            check(bool(nodes), "stream page: its web content is in the tree")
            for name, role in (("Back", "push button"), ("START", "push button"), ("STOP", "push button"),
                               ("Camera", "combo box"), ("Camera resolution", "combo box")):
                check(any(n.name == name and n.role == role for n in nodes),
                      "stream page: %s %r" % (role, name))
            check(has_text(nodes, "Ready — press START to begin"), "stream page: the status line is read")
            glyphs = [n.line().strip() for n in nodes if any(g in n.name for g in GLYPHS)]
            check(not glyphs, "stream page: names are words, not glyphs%s" % (
                "" if not glyphs else " (" + "; ".join(glyphs) + ")"))
            a11y.named_controls(client, "stream page")
            if a11y.failures:
                print(client.dump())
                return 1

            # ---- START by its name: live, with STOP and OBS ----
            client.click(client.find_one("START", "push button"))
            client.wait(lambda: has_text(page_nodes(client), "Streaming live"), 120, "the stream to go live")
            check(True, "stream page: START by its name goes live, and the status line says so")
            client.find_one("OBS", "push button", timeout=30)
            check(True, "stream page: the OBS button is there once live")
            stop = client.find_one("STOP", "push button")
            check(enabled(stop), "stream page: STOP can be pressed while live")
            a11y.named_controls(client, "live stream page")

            # ---- Back while live asks first ----
            client.click(client.find_one("Back", "push button"))
            client.wait(lambda: has_text(page_nodes(client), "Stop the stream and leave?"), 30, "the question")
            check(True, "stream page: Back while live asks \"Stop the stream and leave?\"")
            for name in ("Keep streaming", "Stop and leave"):
                check(bool(client.find(name, "push button")), "leave question: button %r" % name)
            client.click(client.find_one("Stop and leave", "push button"))
            client.find_one("Launch live stream", "push button", timeout=60)
            check(True, "\"Stop and leave\" returns to the playground")
    except (TimeoutError, RuntimeError) as error:
        check(False, str(error))
    finally:
        a11y.stop_service(service, log)
    return a11y.result(log)


if __name__ == "__main__":
    a11y.run_as_script(__file__, main)
