#!/usr/bin/env python3
"""A visitor's way through the sample shop in headless Chromium.

The visitor searches, opens a product, orders it with the form, and finds
the order in the list of orders; afterwards the database holds exactly that
order and the stock it took. Then a developer (the site allows debugging from
127.0.0.1) opens a page that fails, sees the developer form of the error page
and follows its link to the source display. Every page must load without
console complaints; a screenshot of each step is kept in --out.

Usage: shop_browser_test.py --url URL --db sqlite:PATH|postgres:PORT:DBNAME
                            --site DIR --out DIR [--chromium PATH]
--site is the directory the web server serves (the test adds a failing page
to it). Exit status 0 when every check passes, 77 when Chromium is missing.
"""
import argparse
import json
import os
import re
import shutil
import sys

sys.dont_write_bytecode = True  # nothing is written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "shop"))
import devtools  # noqa: E402
import shop_test  # noqa: E402  (the database client of the shop's checks)

BROKEN_PAGE = """<include shop.dbh>
<page "Broken">
<p>The text before the error stays.</p>
<? basket.total>
</page>
"""


class Visit:
    def __init__(self, browser, url, out):
        self.browser = browser
        self.url = url.rstrip("/") + "/"
        self.out = out
        self.step = 0
        self.failures = []

    def expect(self, ok, what):
        print(("ok   " if ok else "FAIL ") + what)
        if not ok:
            self.failures.append(what)
        return ok

    def shot(self, name):
        """Screenshot of the page in view, and its console complaints so far."""
        self.step += 1
        path = os.path.join(self.out, "%02d-%s.png" % (self.step, name))
        self.browser.screenshot(path)
        complaints = self.browser.complaints
        self.expect(not complaints, "%s: no console complaints %s" % (name, complaints or ""))
        self.browser.complaints = []

    def js(self, script):
        return self.browser.evaluate(script)


def quote(text):
    return json.dumps(text)


def visitor(visit, shop):
    b = visit.browser
    b.open(visit.url)
    visit.expect("Assam Breakfast" in b.text() and "Espresso Blend" in b.text(), "the product list shows")
    visit.shot("products")

    b.act("document.querySelector('form.search input[name=q]').value = 'green';"
          "document.querySelector('form.search input[type=submit]').click()")
    text = b.text()
    visit.expect("Sencha" in text and "Assam" not in text and "1 product" in text,
                 "the search for green finds Sencha alone")
    visit.shot("search")

    b.act("[...document.querySelectorAll('a')].find(a => a.textContent == 'Sencha').click()")
    visit.expect(b.evaluate("document.querySelector('h1').textContent") == "Sencha", "the product page opens")
    visit.shot("product")

    stock = shop.value("SELECT stock FROM product WHERE id = 3")
    b.act("const f = document.querySelector('form.order');"
          "f.quantity.value = '2'; f.customer.value = %s; f.email.value = 'mia@example.org';"
          "f.querySelector('input[type=submit]').click()" % quote("Mia Browser"))
    text = b.text()
    found = re.search(r"Order number (\d+) is placed: 2 \u00d7 Sencha", text)
    visit.expect(found is not None, "the confirmation shows the order")
    visit.shot("confirmation")

    b.act("[...document.querySelectorAll('a')].find(a => a.textContent == 'see all orders').click()")
    rows = b.evaluate("[...document.querySelectorAll('table.list tr')].map(r => r.innerText)")
    number = found.group(1) if found else "?"
    visit.expect(any(r.split("\t")[0] == number and "Sencha" in r and "Mia Browser" in r for r in rows),
                 "the list of orders shows order %s" % number)
    visit.shot("orders")

    orders = shop.sql("SELECT id, product, quantity, customer, email FROM orders")
    visit.expect(orders == [[number, "3", "2", "Mia Browser", "mia@example.org"]],
                 "the database holds exactly that order: %s" % orders)
    visit.expect(shop.value("SELECT stock FROM product WHERE id = 3") == stock - 2,
                 "the order took its two pieces from the stock")


def developer(visit, site):
    b = visit.browser
    with open(os.path.join(site, "broken.tnx"), "w") as f:
        f.write(BROKEN_PAGE)
    b.open(visit.url + "broken.tnx")
    text = b.text()
    visit.expect("The text before the error stays." in text and "basket" in text
                 and "Call Hierarchy" in text, "the developer form of the error page shows")
    visit.shot("error-page")

    # The link opens the source in a window of its own; here it opens in place.
    b.act("const a = document.querySelector('a[target=source]');"
          "a.removeAttribute('target'); a.click()")
    text = b.text()
    visit.expect("Source Display" in text and "basket" in text and ".total" in text
                 and b.evaluate("document.querySelector('a[name=here]') !== null"),
                 "the source display opens from the link, with the mark at the error")
    visit.shot("source-display")


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--url", required=True)
    ap.add_argument("--db", required=True)
    ap.add_argument("--site", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--chromium", default=shutil.which("chromium") or shutil.which("chromium-browser"))
    args = ap.parse_args()
    if not args.chromium:
        print("chromium is not installed")
        return 77
    shutil.rmtree(args.out, ignore_errors=True)
    os.makedirs(args.out)
    browser = devtools.Browser(args.chromium, args.out)
    visit = Visit(browser, args.url, args.out)
    try:
        visitor(visit, shop_test.Shop(args.url, args.db))
        developer(visit, args.site)
    finally:
        browser.close()
    print("screenshots in", args.out)
    return 1 if visit.failures else 0


if __name__ == "__main__":
    sys.exit(main())
