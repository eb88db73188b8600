#!/usr/bin/python3
"""Checks through AT-SPI, as a screen reader reads them, the screens of the
session: no password field gives its text away while it is masked (not in the
tree, not in the change events), each eye button is named after its field,
the Security page has no second title, and the maintenance card reads as
labels ("Expected end: ...").

    tests/ui/accessibility_session_check.py --client build/host/velmora \
        --service build/devservice/velmora-service

Starts the reference service (a database file of its own, demo account) on a
free port and the client against it on a private X display; the service's
admin commands play the operator. Exits 0 when every check passes, 77 when
there is no display to run on, 1 otherwise.
"""

import argparse
import datetime
import os
import re
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "fixtures"))
import accessibility_check as base  # noqa: E402
import atspi_tree  # noqa: E402

check = base.check
SECRET = "secret-pass-123"


class TextEvents:
    """Collects the text-change events of the accessibility bus (what any
    program listening there receives while the user types)."""

    def __init__(self):
        import pyatspi

        self.seen = []
        self._listener = lambda event: self.seen.append(
            (event.type, event.source.name if event.source else "", str(event.any_data)))
        pyatspi.Registry.registerEventListener(self._listener, "object:text-changed", "object:text-caret-moved")

    def pump(self, seconds):
        from gi.repository import GLib

        context = GLib.MainContext.default()
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            while context.pending():
                context.iteration(False)
            time.sleep(0.05)

    def clear(self):
        self.seen = []


def text_of(node):
    """The field's text as its text interface gives it."""
    text = node.obj.queryText()
    return text.getText(0, -1)


def typed_into(client, events, field_name, role="password text"):
    """Types SECRET into the named field; its node, read again."""
    field = client.find_one(field_name, role)
    client.click(field)
    events.clear()
    client.type_text(SECRET)
    events.pump(1.0)
    return client.find_one(field_name, role)


def masked_field(client, events, where, field_name, eye_name):
    """One password field: masked it reads as bullets or nothing, in the tree
    and in the events; its eye, named after it, shows the text in clear."""
    field = typed_into(client, events, field_name)
    shown = text_of(field)
    check(SECRET not in shown and set(shown) <= {"\u25cf", "\u2022", "*"},
          "%s: %r reads %r while masked" % (where, field_name, shown))
    # (Qt Quick 6.4 sends only the caret's moves; a Qt that tells the edits
    # must tell them masked.)
    own = [e for e in events.seen if e[1] == field_name]
    leaked = [e for e in own if e[0].startswith("object:text-changed") and any(c in e[2] for c in set(SECRET))]
    check(not leaked, "%s: %r typing tells listeners no typed character (%d events%s)"
          % (where, field_name, len(own), ", leaked: %r" % leaked[:3] if leaked else ""))
    eye = client.find_one("Show " + eye_name, "push button")
    client.click(eye)
    client.find_one("Hide " + eye_name, "push button", timeout=30)
    field = client.find_one(field_name)
    check(text_of(field) == SECRET and field.role == "text",
          "%s: shown in clear, %r reads its text as a plain text field" % (where, field_name))
    client.click(client.find_one("Hide " + eye_name, "push button"))
    client.find_one(field_name, "password text", timeout=30)


def outbox_code(service, db, email):
    out = subprocess.run([service, "admin", "outbox", "--to", email, "--db", db],
                         capture_output=True, text=True, timeout=60).stdout
    codes = re.findall(r"\b(\d{6})\b", out)
    return codes[-1] if codes else None


def admin(service, db, *args):
    subprocess.run([service, "admin"] + list(args) + ["--db", db], check=True, capture_output=True, timeout=60)


def run(client, events, args, db):
    # Read everything afresh: the bus's client cache keeps what it first
    # learnt of a control made while hidden (no extents), and every step of
    # these screens is made hidden.
    from gi.repository import Atspi
    client.app.set_cache_mask(Atspi.Cache.NONE)

    # ---- sign-in ----
    client.find_one("Sign In", "push button", timeout=180)
    time.sleep(1.5)  # the entrance animations
    masked_field(client, events, "sign-in", "Password", "password")

    # ---- registration ----
    client.click(client.find_one("Create one", "push button"))
    client.find_one("Create Account", "push button", timeout=30)
    check(bool(client.find("Username", "text")), "registration: the user name field is named")
    password = client.find_one("Password")
    check(password.role == "password text" and text_of(password) != SECRET,
          "registration: the password kept from sign-in reads masked")
    client.click(client.find_one("Sign in", "push button"))
    client.find_one("Sign In", "push button", timeout=30)

    # ---- password reset ----
    client.click(client.find_one("Forgot password?", "push button"))
    email = client.find_one("Email address", "text", timeout=30)
    client.click(email)
    client.type_text(base.DEMO_EMAIL)
    client.key("Return")
    client.find_one("Reset Password", "push button", timeout=60)
    time.sleep(0.5)
    masked_field(client, events, "reset", "New Password", "new password")
    masked_field(client, events, "reset", "Confirm Password", "password confirmation")
    client.click(client.find_one("Change email", "push button"))
    client.click(client.find_one("Back to Sign In", "push button", timeout=30))

    # ---- sign in, Security ----
    client.find_one("Sign In", "push button", timeout=30)
    client.click(client.find_one("Email address", "text"))
    client.key("ctrl+a")
    client.type_text(base.DEMO_EMAIL)
    client.click(client.find_one("Password", "password text"))
    client.key("ctrl+a")
    client.type_text(base.DEMO_PASSWORD)
    client.key("Return")
    client.find_one("Security", "push button", timeout=120)
    client.click(client.find_one("Security", "push button"))
    client.find_one("Current Password", "password text", timeout=60)
    time.sleep(0.5)
    check(bool(client.find("Security", "heading")), "security: the shell's title \"Security\" is the heading")
    check(not client.find("Change Password"), "security: no second \"Change Password\" title")
    masked_field(client, events, "security", "Current Password", "current password")
    masked_field(client, events, "security", "New Password", "new password")
    masked_field(client, events, "security", "Confirm New Password", "password confirmation")
    base.named_controls(client, "security")

    # ---- maintenance while signed in ----
    end = (datetime.datetime.now(datetime.timezone.utc) + datetime.timedelta(hours=2, minutes=5)) \
        .strftime("%Y-%m-%dT%H:%M:%SZ")
    admin(args.service, db, "maintenance", "on", "--message", "Upgrading the streaming cluster. Back shortly.",
          "--retry-after", "600", "--end", end)
    started = time.monotonic()
    client.find_one("Check Now", "push button", timeout=60)  # the balance poll meets it within 15 s
    check(time.monotonic() - started < 30, "maintenance: the screen comes up with the next call")
    time.sleep(1)
    check(bool(client.find("Under Maintenance", "heading")), "maintenance: the title is a heading")
    check(bool(client.find("Upgrading the streaming cluster. Back shortly.", "label")),
          "maintenance: the service's message is a label")
    labels = [n.name for n in client.find(role="label")]
    check(any(re.fullmatch(r"Expected end: \d{1,2} \w{3} \d{4}, \d{2}:\d{2}", n) for n in labels),
          "maintenance: \"Expected end: <date>\" is one label (%r)" % labels)
    check(any(re.fullmatch(r"Est\. time remaining: 2 h 0[45] min", n) for n in labels),
          "maintenance: \"Est. time remaining: 2 h 05 min\" is one label")
    check(any(re.fullmatch(r"Auto-checking in: \d\d:\d\d", n) for n in labels),
          "maintenance: \"Auto-checking in: mm:ss\" is one label")
    check(not any(n in ("Expected end", "Est. time remaining  ", "AUTO-CHECKING IN") for n in labels),
          "maintenance: no caption is read apart from its value")
    base.named_controls(client, "maintenance")
    shot = os.environ.get("VELMORA_SCREENSHOT_DIR")
    if shot:
        subprocess.run([os.path.join(HERE, "..", "..", "scripts", "xshot.sh"),
                        os.path.join(shot, "a11y_maintenance_signed_in.png")], check=False)

    admin(args.service, db, "maintenance", "off")
    client.click(client.find_one("Check Now", "push button"))
    client.find_one("Current Password", "password text", timeout=60)
    check(True, "maintenance over: back on the Security page, still signed in")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--client", required=True)
    parser.add_argument("--service", required=True)
    args = parser.parse_args()
    if not os.environ.get("DISPLAY"):
        print("No X display: skipped.")
        return 77

    work = tempfile.TemporaryDirectory(prefix="velmora-a11y-session-")
    db = os.path.join(work.name, "service.db")
    log = tempfile.NamedTemporaryFile("w", prefix="velmora-a11y-session-", suffix=".log", delete=False)
    service, origin = base.start_service(args.service, log, db)
    # The client's own settings and keychain stay in the work folder.
    env = {"VELMORA_API_ORIGIN": origin, "XDG_CONFIG_HOME": work.name}
    try:
        with atspi_tree.Client([args.client], env, log=log) as client:
            events = TextEvents()
            run(client, events, args, db)
    except (TimeoutError, RuntimeError, subprocess.SubprocessError) as error:
        check(False, str(error))
    finally:
        base.stop_service(service, log)
    return base.result(log)


if __name__ == "__main__":
    base.run_as_script(__file__, main)
