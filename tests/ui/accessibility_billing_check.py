#!/usr/bin/python3
"""Checks through AT-SPI, as a screen reader reads it, that the billing page
and its dialogs expose their figures: a pack is bought against the reference
service, and the payment instructions, the proof dialog (its hints and its
error) and, once the operator confirms the payment with
`velmora-service admin confirm`, the success dialog and the snack bar are
read back by name. Fails when a figure is missing.

    tests/ui/accessibility_billing_check.py --client build/host/velmora \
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

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import accessibility_check as a11y  # noqa: E402
import atspi_tree  # noqa: E402

check = a11y.check
WALLET = "TVelmoraAccessibilityCheck0000000001"


def find_label(client, pattern, timeout=60):
    """Waits for a showing node whose whole name matches the pattern; returns the name."""
    regex = re.compile(pattern)
    return client.wait(lambda: next((n.name for n in client.nodes() if regex.fullmatch(n.name)), None),
                       timeout, "a node named like %r" % pattern)


def has(client, pattern, showing_only=True):
    regex = re.compile(pattern)
    return any(regex.fullmatch(n.name) for n in client.nodes(showing_only))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--client", required=True)
    parser.add_argument("--service", required=True)
    args = parser.parse_args()
    if not os.environ.get("DISPLAY"):
        print("No X display: skipped.")
        return 77

    folder = tempfile.mkdtemp(prefix="velmora-a11y-billing-")
    db = os.path.join(folder, "service.db")
    log = tempfile.NamedTemporaryFile("w", prefix="velmora-a11y-billing-", suffix=".log", delete=False)
    service, origin = a11y.start_service(args.service, log, db, dict(os.environ, VELMORA_WALLET_USDTTRC20=WALLET))
    try:
        with atspi_tree.Client([args.client], {"VELMORA_API_ORIGIN": origin}, log=log) as client:
            client.find_one("Sign In", "push button", timeout=180)
            time.sleep(1.5)
            client.click(client.find_one("Email address", "text"))
            client.type_text(a11y.DEMO_EMAIL)
            client.click(client.find("Password", "password text")[0])
            client.type_text(a11y.DEMO_PASSWORD)
            client.key("Return")
            client.find_one("Top Up", "push button", timeout=120)

            # ---- the billing page ----
            client.click(client.find_one("Billing", "push button"))
            buy = client.find_one("Buy Starter for $9.99", "push button", timeout=60)
            time.sleep(1)
            a11y.named_controls(client, "billing page")
            check(bool(client.find("USDT (TRC20)")), "billing: currencies by their names")
            # (Below the fold: in the tree, not showing.)
            check(has(client, r"Next page: Page 2", showing_only=False), "billing: the pager's arrow names its page")
            check(has(client, r"Payment instructions for payment pay_[0-9a-f]+", showing_only=False),
                  "billing: a pending row reopens its instructions")

            # ---- the payment instructions ----
            client.click(buy)
            client.find_one("Payment Pending", "heading", timeout=60)
            time.sleep(1)
            a11y.named_controls(client, "payment instructions")
            for figure in (r"Amount to send: \$9\.99 USD", r"Network: TRC20", r"Credits: 1200 credits",
                           r"Payment ID: #pay_[0-9a-f]+", r"Wallet address: " + WALLET,
                           r"Send the exact amount to the wallet address below\..*",
                           r"Send ONLY the exact amount on the correct network\..*",
                           r"Quote your Payment ID in any support message\."):
                check(has(client, figure), "instructions: %r is read" % figure)
            payment = find_label(client, r"Payment ID: #(pay_[0-9a-f]+)")
            payment_id = payment.split("#", 1)[1]

            # ---- the proof dialog: hints and an error ----
            client.click(client.find_one("Submit Payment Proof", "push button"))
            client.find_one("Attach screenshot or receipt", "push button", timeout=60)
            time.sleep(1)
            a11y.named_controls(client, "proof dialog")
            for hint in (r"Submit Payment Proof", r"Payment #" + payment_id,
                         r"Upload a screenshot or photo of your transaction receipt\. Accepted: JPG, PNG, WEBP\."):
                check(has(client, hint), "proof dialog: %r is read" % hint)
            check(bool(client.find("Additional Notes (optional)", "text")), "proof dialog: the note field's name")
            client.click(client.find_one("Submit Proof", "push button"))
            check(bool(find_label(client, r"Please attach a screenshot or receipt first\.", 30)),
                  "proof dialog: its error is read")
            client.key("Escape")
            client.wait(lambda: not client.find("Attach screenshot or receipt", "push button"), 30,
                        "the proof dialog to close")

            # ---- the operator confirms: the success dialog ----
            admin = subprocess.run([args.service, "admin", "confirm", "--payment", payment_id, "--db", db],
                                   capture_output=True, text=True)
            log.write(admin.stdout + admin.stderr)
            check(admin.returncode == 0, "operator: the payment is confirmed")
            client.find_one("Payment Confirmed!", "heading", timeout=120)
            time.sleep(1)
            a11y.named_controls(client, "success dialog")
            check(has(client, r"\+1200 credits added"), "success: '+1200 credits added' is read")
            check(has(client, r"Balance: .+  ·  \d+ cr"), "success: the balance line is read")
            check(has(client, r"Payment confirmed: \+1200 credits"), "success: the snack bar is read")
            if a11y.failures:
                print(client.dump())
    except (TimeoutError, RuntimeError) as error:
        check(False, str(error))
    finally:
        a11y.stop_service(service, log)
    return a11y.result(log)


if __name__ == "__main__":
    a11y.run_as_script(__file__, main)
