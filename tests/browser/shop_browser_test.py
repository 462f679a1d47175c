#!/usr/bin/env python3
"""A visitor's way through the sample shop in headless Chromium.

The visitor searches, opens a product, puts it in the basket, goes on to a
second product and puts that in too, orders the basket with the form, and
finds the order in the list of orders; afterwards the database holds exactly
that order and the stock it took. Then a developer (the site allows debugging from
127.0.0.1) opens a page that fails, sees the developer form of the error page
and follows its link to the source display. Every page must load without
console complaints; a screenshot of each step is kept in --out.

Usage: shop_browser_test.py --url URL --db sqlite:PATH|postgres:PORT:DBNAME
                            --mail DIR --site DIR --out DIR [--chromium PATH]
--mail is the directory of the mails the shop sent (one is expected).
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


def click_link(visit, text):
    visit.browser.act("[...document.querySelectorAll('a')].find(a => a.textContent == %s).click()" % quote(text))


def put_in_basket(visit, pieces):
    visit.browser.act("const f = document.querySelector('form.add');"
                      "f.quantity.value = %s; f.querySelector('input[type=submit]').click()" % quote(str(pieces)))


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

    click_link(visit, "Sencha")
    visit.expect(b.evaluate("document.querySelector('h1').textContent") == "Sencha", "the product page opens")
    visit.shot("product")

    stock = {3: shop.value("SELECT stock FROM product WHERE id = 3"),
             9: shop.value("SELECT stock FROM product WHERE id = 9")}
    put_in_basket(visit, 2)
    visit.expect("Basket (2)" in b.text() and "Sencha" in b.text(), "Sencha is in the basket")
    visit.shot("basket-one")

    # The basket goes along through the list to a second product.
    click_link(visit, "Products")
    click_link(visit, "Hand Grinder")
    visit.expect("Basket (2)" in b.text(), "the product page still knows the basket")
    put_in_basket(visit, 1)
    rows = b.evaluate("[...document.querySelectorAll('table.list tr')].map(r => r.innerText)")
    visit.expect(any(r.startswith("Sencha\t2") for r in rows) and any(r.startswith("Hand Grinder\t1") for r in rows)
                 and "Basket (3)" in b.text(), "the basket holds both products")
    visit.shot("basket-two")

    b.act("const f = document.querySelector('form.order');"
          "f.customer.value = %s; f.email.value = 'mia@example.org';"
          "f.querySelector('input[type=submit]').click()" % quote("Mia Browser"))
    text = b.text()
    found = re.search(r"Order number (\d+) is placed", text)
    visit.expect(found is not None and "2 \u00d7 Sencha" in text and "1 \u00d7 Hand Grinder" in text
                 and "Basket (0)" in text, "the confirmation shows the order, and the basket is empty")
    visit.shot("confirmation")

    click_link(visit, "see all orders")
    rows = b.evaluate("[...document.querySelectorAll('table.list tr')].map(r => r.innerText.split('\t'))")
    number = found.group(1) if found else "?"
    mine = sorted((r[2], r[3]) for r in rows if r[0] == number and r[4] == "Mia Browser")
    visit.expect(mine == [("Hand Grinder", "1"), ("Sencha", "2")], "the list of orders shows order %s" % number)
    visit.shot("orders")

    orders = shop.sql("SELECT id, customer, email FROM orders")
    lines = shop.sql("SELECT order_id, product, quantity FROM order_line ORDER BY product")
    visit.expect(orders == [[number, "Mia Browser", "mia@example.org"]]
                 and lines == [[number, "3", "2"], [number, "9", "1"]],
                 "the database holds exactly that order: %s %s" % (orders, lines))
    visit.expect(shop.value("SELECT stock FROM product WHERE id = 3") == stock[3] - 2
                 and shop.value("SELECT stock FROM product WHERE id = 9") == stock[9] - 1,
                 "the order took its pieces from the stock")
    mails = shop.mails()
    visit.expect(list(mails) == ["Your order %s at Leaf & Bean" % number]
                 and "2 x Sencha" in next(iter(mails.values())).get_content(),
                 "one confirmation mail went out, for that order")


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
    ap.add_argument("--mail", required=True)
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
        visitor(visit, shop_test.Shop(args.url, args.db, args.mail))
        developer(visit, args.site)
    finally:
        browser.close()
    print("screenshots in", args.out)
    return 1 if visit.failures else 0


if __name__ == "__main__":
    sys.exit(main())
