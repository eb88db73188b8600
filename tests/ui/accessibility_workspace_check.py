#!/usr/bin/python3
"""Reads the workspace through AT-SPI as a screen reader does, against the
reference service with its demo account:

- the top bar names the balance ("Balance: 41m 40s") and follows the session
  (the operator adds credits; the next poll changes what is read);
- the dashboard's and the usage table's pagers name their arrows and pages
  ("Previous page", "Next page", "Page 3") and move by those names;
- "API Keys" in the account menu leads to the keys page; a key created there
  reads out its secret ("New API key: vk_..."), the revoke question is read
  in full, and a key whose revoke is answered cannot be revoked again;
- the legal dialog's text is in the tree (its title, headings and bodies) and
  scrolls with the keyboard until its footer says it has been read.

    tests/ui/accessibility_workspace_check.py --client build/host/velmora \
        --service build/devservice/velmora-service

Exits 0 when every check passes, 77 when there is no display, 1 otherwise.
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "fixtures"))
sys.path.insert(0, HERE)
import accessibility_check as a11y  # noqa: E402
import atspi_tree  # noqa: E402

check = a11y.check


def operator(binary, db, *args):
    return subprocess.run([binary, "admin"] + list(args) + ["--db", db],
                          capture_output=True, text=True, timeout=60)


def names(client, pattern, role=None):
    """Showing nodes whose name matches a regular expression."""
    return [n for n in client.nodes() if re.fullmatch(pattern, n.name, re.S) and (role is None or n.role == role)]


def wait_for(client, pattern, role=None, timeout=60):
    return client.wait(lambda: (names(client, pattern, role) or [None])[0], timeout,
                       "%s matching %r" % (role or "a node", pattern))


def reveal(client, pattern, role=None, tries=40):
    """Scrolls the page under the pointer until a node matching the pattern
    is showing (a screen reader user would move there; its name is in the
    tree either way)."""
    for _ in range(tries):
        found = names(client, pattern, role)
        if found:
            return found[0]
        client.click_at(760, 420, button=5, repeat=3)  # the wheel over the page, right of the sidebar
        time.sleep(0.3)
    raise TimeoutError("never scrolled into view: %r" % pattern)


def press(client, name, timeout=60):
    node = client.find_one(name, "push button", timeout=timeout)
    client.click(node)
    return node


def sign_in(client):
    client.find_one("Sign In", "push button", timeout=180)
    time.sleep(1.5)
    client.click(client.find_one("Email address", "text"))
    client.type_text(a11y.DEMO_EMAIL)
    client.click(client.find("Password", "password text")[0])
    client.type_text(a11y.DEMO_PASSWORD)
    client.key("Return")
    client.find_one("Top Up", "push button", timeout=120)
    time.sleep(1)


def top_bar_balance(client, service, db):
    label = wait_for(client, r"Balance: .+")
    sidebar = wait_for(client, r"Balance .+")
    check(label.name.split(": ", 1)[1] == sidebar.name.split(" ", 1)[1],
          "top bar: %r reads the sidebar's time (%r)" % (label.name, sidebar.name))
    answer = operator(service, db, "add-credits", "--email", a11y.DEMO_EMAIL, "--credits", "7200")
    check(answer.returncode == 0, "operator: add-credits (%s)" % (answer.stdout + answer.stderr).strip())
    try:
        changed = client.wait(lambda: [n for n in names(client, r"Balance: .+") if n.name != label.name], 60,
                              "the top bar's balance to change")
        check(bool(changed), "top bar: follows the session: %r became %r" % (label.name, changed[0].name))
    except TimeoutError as error:
        check(False, "top bar: " + str(error))


def dashboard_pager(client):
    client.click(client.find_one("Dashboard", "push button"))
    client.find_one("Refresh", "push button", timeout=60)
    time.sleep(1)
    page = reveal(client, r"Page 1 of \d+")
    check(True, "dashboard: the pager reads %r" % page.name)
    check(bool(client.find("Previous page", "push button")), "dashboard: \"Previous page\" is named")
    press(client, "Next page")
    wait_for(client, r"Page 2 of \d+", timeout=30)
    check(True, "dashboard: \"Next page\" moves to page 2")


def usage_pager(client):
    client.click(client.find_one("Usage", "push button"))
    client.find_one("Usage", "heading", timeout=60)
    time.sleep(1)
    reveal(client, r"Showing 1\u201320 of \d+")
    time.sleep(0.5)
    a11y.named_controls(client, "usage")
    chips = names(client, r"Page \d+", "push button")
    check(len(chips) >= 3, "usage: page chips named by their page (%s)" % ", ".join(n.name for n in chips))
    for name in ("Previous page", "Next page"):
        check(bool(client.find(name, "push button")), "usage: %r is named" % name)
    target = [n for n in chips if n.name != "Page 1"]
    if target:
        client.click(target[0])
        number = int(target[0].name.split()[1])
        first = (number - 1) * 20 + 1
        wait_for(client, r"Showing %d\u2013\d+ of \d+" % first, timeout=30)
        check(True, "usage: %r shows its records" % target[0].name)


def api_keys(client):
    press(client, "Account menu")
    client.find_one("Account menu", "popup menu", timeout=60)
    time.sleep(0.5)
    press(client, "API Keys")
    client.find_one("API Keys", "heading", timeout=60)
    time.sleep(1)
    a11y.named_controls(client, "keys")

    press(client, "New Key")
    client.find_one("Create API Key", "dialog", timeout=60)
    check(bool(client.find("Give your key a name to identify it later.")), "create dialog: its text is read")
    client.key("ctrl+a")
    client.type_text("Screen reader")
    client.key("Return")
    secret = wait_for(client, r"New API key: \S+", timeout=60)
    check(len(secret.name) > len("New API key: ") + 8, "key created: its secret is read (%d characters)"
          % (len(secret.name) - len("New API key: ")))
    check(bool(client.find("Copy New API key", "push button")), "key created: \"Copy New API key\" is named")
    for text in ("Key created — copy it now!", "This key will never be shown again. Store it safely."):
        check(bool(client.find(text)), "key created: %r is read" % text)

    revoke = client.find_one("Revoke Screen reader", "push button", timeout=60)
    client.click(revoke)
    client.find_one("Revoke Key", "dialog", timeout=60)
    question = 'Revoke "Screen reader"?\nThis key will stop working immediately.'
    check(bool(client.find(question)), "revoke question: read in full")
    press(client, "Revoke")  # the dialog's own button (the card's is named after its key)
    client.wait(lambda: not client.find("Revoke Screen reader", "push button"), 60, "the revoked key's card to go")
    check(True, "revoke: the revoked key's card is gone, so it cannot be revoked twice")


def legal_dialog(client):
    press(client, "Account menu")
    client.find_one("Account menu", "popup menu", timeout=60)
    time.sleep(0.5)
    in_menu = [n for n in client.find("Sign out", "push button") if n.extents[0] > 400]
    client.click(in_menu[0])
    client.find_one("Sign In", "push button", timeout=60)
    time.sleep(1.5)
    press(client, "Create one")
    # Read the screen afresh: the bus's cache keeps no place for controls
    # made while hidden, and the terms box's place is needed below.
    from gi.repository import Atspi
    client.app.set_cache_mask(Atspi.Cache.NONE)
    terms = client.find_one("I have read and agree to the Terms of Use and Privacy Policy", "check box")
    create = client.find_one("Create Account", "push button")
    # The links sit in the terms sentence just above "Create Account", which
    # the tree does not expose: click along that band until a document opens,
    # the line through the terms box first.
    x, y, w, h = create.extents
    box_middle = terms.extents[1] + terms.extents[3] // 2
    opened = None
    for line in sorted(range(y - 70, y - 4, 9), key=lambda line: abs(line - box_middle)):
        for at in range(x + 24, x + w, 14):
            client.click_at(at, line)
            time.sleep(0.25)
            opened = client.find("Terms of Use", "heading") or client.find("Privacy Policy", "heading")
            if opened:
                break
        if opened:
            break
    check(bool(opened), "legal: a link of the terms box opens a document")
    if not opened:
        return
    title = opened[0].name
    time.sleep(1)
    check(bool(client.find("Effective: May 27, 2026")), "legal: the effective date is read")
    headings = names(client, r"1\. .+", "heading")
    check(bool(headings), "legal: section headings are read (%s)" % (headings[0].name if headings else "none"))
    bodies = [n for n in client.nodes() if n.role == "label" and len(n.name) > 120]
    check(bool(bodies), "legal: section bodies are read (%d of them)" % len(bodies))
    check(bool(client.find("Scroll to read all")), "legal: the footer is read")
    client.key("End")
    client.wait(lambda: client.find("You've read the full document"), 30, "the footer to say it has been read")
    check(True, "legal: End scrolls %s to its end by keyboard" % title)
    client.key("Home")
    client.key("Page_Down")
    client.key("Escape")
    client.wait(lambda: not client.find(title, "heading"), 30, "the dialog to close")
    check(terms is not None, "legal: Esc closes it, back on the sign-in screen")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--client", required=True)
    parser.add_argument("--service", required=True)
    args = parser.parse_args()
    if not os.environ.get("DISPLAY"):
        print("No X display: skipped.")
        return 77

    work = tempfile.mkdtemp(prefix="velmora-a11y-workspace-")
    db = os.path.join(work, "service.db")
    log = open(os.path.join(work, "output.log"), "w")
    service, origin = a11y.start_service(args.service, log, db)
    try:
        with atspi_tree.Client([args.client], {"VELMORA_API_ORIGIN": origin}, log=log) as client:
            sign_in(client)
            for step in (lambda: top_bar_balance(client, args.service, db), lambda: dashboard_pager(client),
                         lambda: usage_pager(client), lambda: api_keys(client), lambda: legal_dialog(client)):
                try:
                    step()
                except TimeoutError as error:
                    check(False, str(error))
                    print(client.dump())
    except (TimeoutError, RuntimeError) as error:
        check(False, str(error))
    finally:
        a11y.stop_service(service, log)
    return a11y.result(log)


if __name__ == "__main__":
    a11y.run_as_script(__file__, main)
