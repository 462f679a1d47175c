#!/usr/bin/env python3
"""Checks the sample shop through the web server that serves it.

  shop_test.py --url URL --db sqlite:PATH|postgres:PORT:DBNAME orders
      the order path: an order by POST is placed and its own confirmation
      shown; a GET with the same fields places nothing; forms with odd names
      (q.x=1) get ordinary pages; 200 orders sent 32 at a time against a
      stock of 50 place exactly 50, and every confirmation names the order of
      the visitor who sent it
  shop_test.py --url URL --db ... load [--requests N] [--concurrency C]
      N requests (default 2000), C at a time (default 32), mixing the pages
      and orders by POST: every response complete, and afterwards the
      database consistent (orders placed = new rows = stock taken, no stock
      below zero); prints the figures

The database is read (and, for the stock of 50, set) with its own client.
Exit status 0 when every check passes.
"""
import argparse
import concurrent.futures
import random
import re
import subprocess
import sys
import threading
import time
import urllib.error
import urllib.parse
import urllib.request

PLACED = re.compile(r"Order number (\d+) is placed")
FOOTER = '<div class="foot">'


class Shop:
    def __init__(self, url, db):
        self.url = url.rstrip("/") + "/"
        self.db = db

    def fetch(self, path, form=None, method=None):
        """Returns (status, body) of one request; form fields go in the body
        of a POST unless the method says otherwise."""
        data = None
        if form is not None:
            encoded = urllib.parse.urlencode(form)
            if method == "GET":
                path += "?" + encoded
            else:
                data = encoded.encode()
        request = urllib.request.Request(self.url + path, data=data, method=method)
        try:
            with urllib.request.urlopen(request, timeout=60) as response:
                return response.status, response.read().decode("latin-1")
        except urllib.error.HTTPError as error:
            return error.code, error.read().decode("latin-1")

    def sql(self, query):
        """Rows of a query run with the database's own client, as lists of texts."""
        kind, _, where = self.db.partition(":")
        if kind == "sqlite":
            command = ["sqlite3", "-batch", where, query]
        else:
            port, _, name = where.partition(":")
            command = ["psql", "-X", "-q", "-A", "-t", "-h", "127.0.0.1", "-p", port,
                       "-U", "tarnix", "-d", name, "-c", query]
        out = subprocess.run(command, check=True, capture_output=True, text=True).stdout
        return [line.split("|") for line in out.splitlines() if line]

    def value(self, query):
        return int(self.sql(query)[0][0])


def complete(status, body):
    """A response counts as good when it is a whole page of the shop (its
    footer is the last thing the page writes) and no error page."""
    return (status == 200 and FOOTER in body and "</html>" in body
            and "tarnix Message" not in body)


class Checks:
    def __init__(self):
        self.failures = 0

    def expect(self, ok, what):
        print(("ok   " if ok else "FAIL ") + what)
        if not ok:
            self.failures += 1
        return ok


def order_form(product, quantity, customer, email="buyer@example.org"):
    return {"product": str(product), "quantity": str(quantity),
            "customer": customer, "email": email}


def check_own_confirmation(shop, checks, body, customer, what):
    """The confirmation must name the order that this visitor placed."""
    found = PLACED.search(body)
    if not checks.expect(found is not None, what + ": confirmation shows an order number"):
        return None
    rows = shop.sql("SELECT customer FROM orders WHERE id = %d" % int(found.group(1)))
    checks.expect(rows == [[customer]], what + ": the order shown is the visitor's own")
    return int(found.group(1))


def check_orders(shop, checks):
    orders = shop.value("SELECT count(*) FROM orders")
    stock = shop.value("SELECT stock FROM product WHERE id = 2")

    status, body = shop.fetch("order.tnx", order_form(2, 1, "Get Visitor"), method="GET")
    checks.expect(status in (403, 405), "an order sent by GET is refused (status %d)" % status)
    checks.expect(shop.value("SELECT count(*) FROM orders") == orders and
                  shop.value("SELECT stock FROM product WHERE id = 2") == stock,
                  "an order sent by GET places nothing")

    status, body = shop.fetch("order.tnx", order_form(2, 2, "Ann O'Example <a>", "<b>ann</b>@example.org"))
    checks.expect(complete(status, body), "an order by POST gets its page")
    check_own_confirmation(shop, checks, body, "Ann O'Example <a>", "an order by POST")
    checks.expect("<b>ann</b>" not in body and "&lt;b&gt;ann" in body,
                  "the visitor's address is escaped on the page")
    checks.expect(shop.value("SELECT stock FROM product WHERE id = 2") == stock - 2,
                  "the order took its pieces from the stock")

    few = shop.value("SELECT stock FROM product WHERE id = 8")
    status, body = shop.fetch("order.tnx", order_form(8, few + 1, "Too Many"))
    checks.expect(complete(status, body) and "only %d left of Teapot" % few in body,
                  "an order beyond the stock is refused with the stock left")
    checks.expect(shop.value("SELECT stock FROM product WHERE id = 8") == few,
                  "a refused order takes nothing from the stock")

    odd = [("index.tnx", "q.x=1"), ("index.tnx", "category.a=1&q=tea"),
           ("product.tnx", "id.x=1"), ("order.tnx", "product.a=1&quantity.b=2")]
    for page, query in odd:
        if page == "order.tnx":
            status, body = shop.fetch(page, dict(urllib.parse.parse_qsl(query)))
        else:
            status, body = shop.fetch(page + "?" + query)
        checks.expect(complete(status, body), "odd form names %s?%s get an ordinary page" % (page, query))

    check_oversell(shop, checks)


def place_orders(shop, forms, concurrency):
    """Sends every form as an order by POST, `concurrency` at a time;
    returns the (form, status, body) of each."""
    with concurrent.futures.ThreadPoolExecutor(concurrency) as pool:
        replies = pool.map(lambda form: (form,) + shop.fetch("order.tnx", form), forms)
        return list(replies)


def check_oversell(shop, checks):
    shop.sql("UPDATE product SET stock = 50 WHERE id = 4")
    before = shop.value("SELECT count(*) FROM orders WHERE product = 4")
    forms = [order_form(4, 1, "Visitor %d" % i) for i in range(200)]
    replies = place_orders(shop, forms, 32)
    placed = 0
    wrong = 0
    for form, status, body in replies:
        if not complete(status, body):
            checks.expect(False, "concurrent order of %s gets its page (status %d)" % (form["customer"], status))
            continue
        found = PLACED.search(body)
        if found is None:
            continue
        placed += 1
        rows = shop.sql("SELECT customer FROM orders WHERE id = %d" % int(found.group(1)))
        if rows != [[form["customer"]]]:
            wrong += 1
    rows = shop.value("SELECT count(*) FROM orders WHERE product = 4") - before
    stock = shop.value("SELECT stock FROM product WHERE id = 4")
    checks.expect(placed == 50 and rows == 50 and stock == 0,
                  "200 concurrent orders against a stock of 50: %d placed, %d rows, stock %d"
                  % (placed, rows, stock))
    checks.expect(wrong == 0, "every confirmation shows the visitor's own order (%d did not)" % wrong)


PAGES = ["index.tnx", "index.tnx?q=tea", "index.tnx?category=2", "product.tnx?id=%d",
         "product.tnx?id=%d", "orders.tnx", "index.tnx?q=O%27Brien"]


def check_load(shop, checks, count, concurrency):
    """`count` requests, `concurrency` at a time: every fourth an order."""
    products = shop.sql("SELECT id, stock FROM product ORDER BY id")
    stock_before = sum(int(s) for _, s in products)
    orders_before = shop.value("SELECT count(*) FROM orders")
    ordered = {"pieces": 0, "placed": 0}
    lock = threading.Lock()
    failures = []
    rng = random.Random(15)
    plan = []
    for i in range(count):
        if i % 4 == 3:
            plan.append(("order", order_form(rng.randint(1, len(products)), rng.randint(1, 3), "Load %d" % i)))
        else:
            plan.append(("page", rng.choice(PAGES).replace("%d", str(rng.randint(1, len(products))))))

    def one(step):
        kind, what = step
        if kind == "page":
            status, body = shop.fetch(what)
        else:
            status, body = shop.fetch("order.tnx", what)
        if not complete(status, body):
            with lock:
                failures.append((what, status, body[:300]))
            return
        if kind == "order" and PLACED.search(body):
            with lock:
                ordered["placed"] += 1
                ordered["pieces"] += int(what["quantity"])

    start = time.monotonic()
    with concurrent.futures.ThreadPoolExecutor(concurrency) as pool:
        list(pool.map(one, plan))
    seconds = time.monotonic() - start

    rows = shop.value("SELECT count(*) FROM orders") - orders_before
    stock_after = shop.value("SELECT sum(stock) FROM product")
    lowest = shop.value("SELECT min(stock) FROM product")
    print("load: %d requests, %d at a time, in %.1f s (%.0f requests/s); %d failed; "
          "%d orders placed, %d rows, %d pieces taken, stock %d -> %d, lowest %d"
          % (count, concurrency, seconds, count / seconds, len(failures), ordered["placed"],
             rows, ordered["pieces"], stock_before, stock_after, lowest))
    for what, status, body in failures[:5]:
        print("  failed: %s (status %d): %s" % (what, status, body.replace("\n", " ")))
    checks.expect(not failures, "every response complete")
    checks.expect(ordered["placed"] == rows, "orders placed = new rows")
    checks.expect(stock_before - stock_after == ordered["pieces"], "stock taken = pieces ordered")
    checks.expect(lowest >= 0, "no stock below zero")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--url", required=True)
    parser.add_argument("--db", required=True)
    parser.add_argument("what", choices=["orders", "load"])
    parser.add_argument("--requests", type=int, default=2000)
    parser.add_argument("--concurrency", type=int, default=32)
    args = parser.parse_args()
    shop = Shop(args.url, args.db)
    checks = Checks()
    if args.what == "orders":
        check_orders(shop, checks)
    else:
        check_load(shop, checks, args.requests, args.concurrency)
    return 1 if checks.failures else 0


if __name__ == "__main__":
    sys.exit(main())
