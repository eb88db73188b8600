#!/usr/bin/python3
"""Checks through AT-SPI that the sign-in screen and the workspace shell have
named controls a screen reader can announce, and that a user can sign in, open
the account menu and sign out by those names alone.

    tests/ui/accessibility_check.py --client build/host/velmora \
        --service build/devservice/velmora-service

Starts the reference service (in-memory database, demo account) on a free
port, runs the client against it on the current X display, and exits 0 when
every check passes, 77 when there is no display to run on, 1 otherwise.
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures"))
import atspi_tree  # noqa: E402

DEMO_EMAIL = "demo@velmora.local"
DEMO_PASSWORD = "velmora-demo"

failures = []


def check(condition, message):
    print(("ok   " if condition else "FAIL ") + message, flush=True)
    if not condition:
        failures.append(message)


def start_service(binary, log, db=":memory:", env=None):
    """The reference service with its demo data on a free port (over a database
    file when one is named, so that the operator's commands reach it too)."""
    proc = subprocess.Popen([binary, "--port", "0", "--db", db, "--seed-demo"], env=env,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    deadline = time.monotonic() + 120
    for line in proc.stdout:
        log.write(line)
        match = re.search(r"http://127\.0\.0\.1:(\d+)", line)
        if match:
            # Keep draining its console so it never blocks on a full pipe.
            import threading
            threading.Thread(target=lambda: [log.write(l) for l in proc.stdout], daemon=True).start()
            return proc, "http://127.0.0.1:" + match.group(1)
        if time.monotonic() > deadline:
            break
    proc.kill()
    raise RuntimeError("the reference service did not say where it listens")


def named_controls(client, where):
    unnamed = client.unnamed_controls()
    check(not unnamed, "%s: every control has a name%s" % (
        where, "" if not unnamed else " (unnamed: " + "; ".join(n.line().strip() for n in unnamed) + ")"))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--client", required=True)
    parser.add_argument("--service", required=True)
    args = parser.parse_args()
    if not os.environ.get("DISPLAY"):
        print("No X display: skipped.")
        return 77

    log = tempfile.NamedTemporaryFile("w", prefix="velmora-a11y-", suffix=".log", delete=False)
    service, origin = start_service(args.service, log)
    try:
        with atspi_tree.Client([args.client], {"VELMORA_API_ORIGIN": origin}, log=log) as client:
            # ---- sign-in screen ----
            client.find_one("Sign In", "push button", timeout=180)
            time.sleep(1.5)  # the entrance animations
            named_controls(client, "sign-in")
            email = client.find_one("Email address", "text")
            password = client.find("Password", "password text")
            check(bool(password), "sign-in: the password field is a password field named \"Password\"")
            for name in ("Sign In", "Forgot password?", "Create one", "Show password"):
                check(bool(client.find(name)), "sign-in: %r is in the tree" % name)
            if failures:
                print(client.dump())
                return 1

            client.click(email)
            client.type_text(DEMO_EMAIL)
            client.click(password[0])
            client.type_text(DEMO_PASSWORD)
            client.key("Return")

            # ---- workspace shell ----
            client.find_one("Top Up", "push button", timeout=120)
            time.sleep(1)
            named_controls(client, "shell")
            for name in ("Dashboard", "Playground", "Billing", "Usage", "Security", "Sign out", "Account menu"):
                check(bool(client.find(name, "push button")), "shell: button %r" % name)
            check(bool(client.find("Dashboard", "heading")), "shell: the page title is a heading")

            client.click(client.find_one("Security", "push button"))
            client.find_one("Current Password", "password text", timeout=60)
            check(bool(client.find("Security", "heading")), "change password: the shell's title is the heading")
            time.sleep(1)
            named_controls(client, "change password")
            for name in ("Current Password", "New Password", "Confirm New Password"):
                check(bool(client.find(name, "password text")), "change password: password field %r" % name)

            client.click(client.find_one("Account menu", "push button"))
            menu = client.find_one("Account menu", "popup menu", timeout=60)
            check(menu is not None, "account menu: opens as a popup menu")
            time.sleep(0.5)
            named_controls(client, "account menu")
            sign_outs = client.find("Sign out", "push button")
            check(len(sign_outs) == 2, "account menu: its \"Sign out\" besides the footer's")
            # Esc closes the menu.
            client.key("Escape")
            client.wait(lambda: not client.find("Account menu", "popup menu"), 30, "the menu to close")
            check(True, "account menu: Esc closes it")

            client.click(client.find_one("Account menu", "push button"))
            client.find_one("Account menu", "popup menu", timeout=60)
            time.sleep(0.5)
            # The menu's own "Sign out" sits at the top right; the footer's at the left.
            in_menu = [n for n in client.find("Sign out", "push button") if n.extents[0] > 400]
            check(len(in_menu) == 1, "account menu: one \"Sign out\" in the menu")
            client.click(in_menu[0])
            client.find_one("Sign In", "push button", timeout=60)
            check(True, "signed out from the account menu: back on the sign-in screen")
    except (TimeoutError, RuntimeError) as error:
        check(False, str(error))
    finally:
        stop_service(service, log)
    return result(log)


def stop_service(service, log):
    service.terminate()
    service.wait(10)
    log.close()


def result(log):
    """The exit code of a check script; on failure, where the programs' output is."""
    if failures:
        print("Client and service output: " + log.name)
    return 1 if failures else 0


def run_as_script(path, main):
    """Runs main() on a display and an accessibility bus of its own."""
    argv = [os.path.abspath(path)] + sys.argv[1:]
    atspi_tree.ensure_own_display(argv)
    atspi_tree.ensure_private_bus(argv)
    sys.exit(main())


if __name__ == "__main__":
    run_as_script(__file__, main)
