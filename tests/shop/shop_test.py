#!/usr/bin/env python3
"""Checks the sample shop through the web server that serves it.

  shop_test.py --url URL --db sqlite:PATH|postgres:PORT:DBNAME --mail DIR orders
      the basket (kept in a session) and the order path: products go in,
      add up and come out; an order by POST is placed whole or not at all and
      its own confirmation shown; a GET places nothing; forms with odd names
      (q.x=1) get ordinary pages; 200 baskets ordered 32 at a time against a
      stock of 50 place exactly 50, and every confirmation names the order of
      the visitor who sent it
  shop_test.py --url URL --db ... --mail DIR load [--requests N] [--concurrency C]
      N requests (default 2000), C at a time (default 32), mixing the pages,
      baskets and orders by POST: every response complete, and afterwards the
      database consistent (orders placed = new rows, stock taken = pieces
      ordered, no stock below zero); prints the figures

The database is read (and, for the stock of 50, set) with its own client;
DIR holds the mails the shop sent, as the capture program wrote them.
Exit status 0 when every check passes.
"""
import argparse
import concurrent.futures
import email
import email.policy
import glob
import os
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
    def __init__(self, url, db, mail):
        self.url = url.rstrip("/") + "/"
        self.db = db
        self.mail = mail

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
        # Orders wait for each other at the order lock: on a loaded machine
        # and the sanitizer build the last of 32 can take a while.
        try:
            with urllib.request.urlopen(request, timeout=300) as response:
                return response.status, response.read().decode("latin-1")
        except urllib.error.HTTPError as error:
            return error.code, error.read().decode("latin-1")
        except OSError as error:
            return 0, "no response: %s" % error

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

    def mails(self):
        """The messages the shop has sent so far, by subject."""
        found = {}
        for path in glob.glob(os.path.join(self.mail, "mail-*.eml")):
            with open(path, "rb") as f:
                message = email.message_from_bytes(f.read(), policy=email.policy.default)
            found[str(message["Subject"])] = message
        return found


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


BASKET = re.compile(r'<input type="hidden" name="s" value="([^"]*)">')


def add_to_basket(shop, basket, product, quantity):
    """Puts pieces of a product in the basket (None: a new one) by the
    product page's form; returns (basket name, status, body)."""
    form = {"product": str(product), "quantity": str(quantity), "add": "Put in the basket"}
    if basket:
        form["s"] = basket
    status, body = shop.fetch("basket.tnx", form)
    found = BASKET.search(body)
    return (found.group(1) if found else basket), status, body


def basket_of(shop, lines):
    """A new basket holding the (product, pieces) lines; None when the shop
    did not take one of them."""
    basket = None
    for product, quantity in lines:
        basket, status, body = add_to_basket(shop, basket, product, quantity)
        if not complete(status, body) or basket is None:
            return None
    return basket


def order(shop, basket, customer, email="buyer@example.org", method=None):
    form = {"customer": customer, "email": email}
    if basket:
        form["s"] = basket
    return shop.fetch("order.tnx", form, method=method)


def basket_lines(body):
    """The (product name, pieces) lines of a basket page."""
    return re.findall(r'<tr><td><a href="product\.tnx\?id=\d+[^"]*">([^<]*)</a></td><td>(\d+)</td>', body)


def check_own_confirmation(shop, checks, body, customer, what):
    """The confirmation must name the order that this visitor placed."""
    found = PLACED.search(body)
    if not checks.expect(found is not None, what + ": confirmation shows an order number"):
        return None
    rows = shop.sql("SELECT customer FROM orders WHERE id = %d" % int(found.group(1)))
    checks.expect(rows == [[customer]], what + ": the order shown is the visitor's own")
    return int(found.group(1))


def stock_of(shop, product):
    return shop.value("SELECT stock FROM product WHERE id = %d" % product)


def check_basket(shop, checks):
    basket, status, body = add_to_basket(shop, None, 3, 2)
    checks.expect(complete(status, body) and basket and basket_lines(body) == [("Sencha", "2")],
                  "a product put in a new basket shows in it")
    basket, status, body = add_to_basket(shop, basket, 5, 1)
    basket, status, body = add_to_basket(shop, basket, 3, 1)
    checks.expect(basket_lines(body) == [("Sencha", "3"), ("Yirgacheffe", "1")],
                  "the basket keeps its products across requests and adds up pieces")
    status, body = shop.fetch("basket.tnx?s=" + urllib.parse.quote(basket))
    checks.expect(complete(status, body) and "Basket (4)" in body, "the basket page and its count show the basket")
    few = stock_of(shop, 8)
    _, status, body = add_to_basket(shop, basket, 8, few + 1)
    checks.expect(complete(status, body) and "only %d left of Teapot" % few in body
                  and len(basket_lines(body)) == 2, "more pieces than in stock stay out of the basket")
    status, body = shop.fetch("basket.tnx", {"s": basket, "clear": "Empty the basket"})
    checks.expect(complete(status, body) and "Your basket is empty" in body and not basket_lines(body),
                  "the basket empties")
    other, status, body = add_to_basket(shop, None, 1, 1)
    checks.expect(other and other != basket, "two visitors get two baskets")
    for name in ("../x", "1-2", "abc", "1-2-3", " 1-2", "\\x"):
        status, body = shop.fetch("basket.tnx?s=" + urllib.parse.quote(name))
        checks.expect(complete(status, body) and "Your basket is empty" in body,
                      "a basket name the shop did not make (%r) reads as no basket" % name)


def check_orders(shop, checks):
    orders = shop.value("SELECT count(*) FROM orders")
    stock = stock_of(shop, 2)

    basket = basket_of(shop, [(2, 1)])
    status, body = order(shop, basket, "Get Visitor", method="GET")
    checks.expect(status in (403, 405), "an order sent by GET is refused (status %d)" % status)
    checks.expect(shop.value("SELECT count(*) FROM orders") == orders and stock_of(shop, 2) == stock,
                  "an order sent by GET places nothing")

    basket = basket_of(shop, [(2, 2), (6, 1)])
    stock6 = stock_of(shop, 6)
    status, body = order(shop, basket, "Ann O'Example <a>", "ann@example.org")
    checks.expect(complete(status, body), "an order by POST gets its page")
    number = check_own_confirmation(shop, checks, body, "Ann O'Example <a>", "an order by POST")
    status, listed = shop.fetch("orders.tnx")
    checks.expect("Ann O'Example &lt;a&gt;" in listed and "<a>" not in listed,
                  "the visitor's name is escaped in the list of orders")
    check_mail(shop, checks, number)
    checks.expect(shop.sql("SELECT product, quantity FROM order_line WHERE order_id = %d ORDER BY product"
                           % (number or 0)) == [["2", "2"], ["6", "1"]],
                  "the order holds the lines of the basket")
    checks.expect(stock_of(shop, 2) == stock - 2 and stock_of(shop, 6) == stock6 - 1,
                  "the order took its pieces from the stock")
    status, body = shop.fetch("basket.tnx?s=" + urllib.parse.quote(basket))
    checks.expect("Your basket is empty" in body, "the ordered basket is empty")
    status, body = order(shop, basket, "Ann Again")
    checks.expect(complete(status, body) and "Your basket is empty." in body and not PLACED.search(body),
                  "an empty basket places no order")

    # The stock can go between filling the basket and ordering it.
    basket = basket_of(shop, [(9, 2), (1, 1)])
    shop.sql("UPDATE product SET stock = 1 WHERE id = 9")
    stock1 = stock_of(shop, 1)
    status, body = order(shop, basket, "Too Late")
    checks.expect(complete(status, body) and "only 1 left of Hand Grinder" in body and not PLACED.search(body),
                  "an order beyond the stock is refused with the stock left")
    checks.expect(stock_of(shop, 9) == 1 and stock_of(shop, 1) == stock1,
                  "a refused order takes nothing from the stock")
    status, body = shop.fetch("basket.tnx?s=" + urllib.parse.quote(basket))
    checks.expect(len(basket_lines(body)) == 2, "a refused order leaves the basket as it was")

    # A double click: the same basket sent eight times at once is one order.
    basket = basket_of(shop, [(7, 1)])
    replies = in_parallel(lambda i: order(shop, basket, "Double Click"), range(8), 8)
    checks.expect(all(complete(status, body) for status, body in replies)
                  and sum(1 for _, body in replies if PLACED.search(body)) == 1
                  and shop.value("SELECT count(*) FROM orders WHERE customer = 'Double Click'") == 1,
                  "a basket sent eight times at once places one order")

    basket = basket_of(shop, [(1, 1)])
    status, body = order(shop, basket, "", "nobody")
    checks.expect(complete(status, body) and "Please give your name." in body
                  and "Please give an e-mail address." in body, "a form without name and address is refused")
    sent = len(shop.mails())
    for address in ("me@x.example, victim@y.example", "Me <me@x.example>", "FAX:me@x.example",
                    "me@x.example\nBcc: victim@y.example"):
        status, body = order(shop, basket_of(shop, [(1, 1)]), "Mallory", address)
        checks.expect(complete(status, body) and "Please give an e-mail address." in body
                      and not PLACED.search(body), "an address list or header (%r) is refused" % address)
    checks.expect(len(shop.mails()) == sent, "and no mail goes out for them")

    odd = [("index.tnx", "q.x=1"), ("index.tnx", "category.a=1&q=tea"), ("product.tnx", "id.x=1"),
           ("basket.tnx", "product.a=1&quantity.b=2&add=1"), ("basket.tnx", "s.x=1"),
           ("order.tnx", "customer.a=1&s.b=2")]
    for page, query in odd:
        if page == "index.tnx" or page == "product.tnx":
            status, body = shop.fetch(page + "?" + query)
        else:
            status, body = shop.fetch(page, dict(urllib.parse.parse_qsl(query)))
        checks.expect(complete(status, body), "odd form names %s?%s get an ordinary page" % (page, query))

    check_oversell(shop, checks)


def check_mail(shop, checks, number):
    """The order's confirmation mail went to the visitor, with its lines."""
    message = shop.mails().get("Your order %s at Leaf & Bean" % number)
    if not checks.expect(message is not None, "the confirmation mail of order %s is sent" % number):
        return
    body = message.get_content()
    checks.expect(message["To"].addresses[0].addr_spec == "ann@example.org"
                  and message["From"].addresses[0].addr_spec == "orders@leafandbean.example",
                  "the mail goes from the shop to the visitor's address")
    checks.expect("Dear Ann O'Example <a>," in body and "2 x Darjeeling First Flush for 23.80 EUR" in body
                  and "1 x Sumatra Mandheling for 8.90 EUR" in body, "the mail lists the order")


def in_parallel(function, items, concurrency):
    with concurrent.futures.ThreadPoolExecutor(concurrency) as pool:
        return list(pool.map(function, items))


def check_oversell(shop, checks):
    shop.sql("UPDATE product SET stock = 50 WHERE id = 4")
    before = shop.value("SELECT count(*) FROM order_line WHERE product = 4")
    customers = ["Visitor %d" % i for i in range(200)]
    mails = len(shop.mails())
    baskets = in_parallel(lambda c: basket_of(shop, [(4, 1)]), customers, 32)
    checks.expect(None not in baskets and len(set(baskets)) == 200,
                  "200 visitors at once get 200 baskets of their own")
    replies = in_parallel(lambda cb: (cb[0],) + order(shop, cb[1], cb[0]), list(zip(customers, baskets)), 32)
    placed = 0
    wrong = 0
    broken = [(customer, status, body) for customer, status, body in replies if not complete(status, body)]
    checks.expect(not broken, "every concurrent order gets its page (%d did not%s)"
                  % (len(broken), ": " + broken[0][2][-300:].replace("\n", " ") if broken else ""))
    for customer, status, body in replies:
        if not complete(status, body):
            continue
        found = PLACED.search(body)
        if found is None:
            continue
        placed += 1
        rows = shop.sql("SELECT customer FROM orders WHERE id = %d" % int(found.group(1)))
        if rows != [[customer]]:
            wrong += 1
    rows = shop.value("SELECT count(*) FROM order_line WHERE product = 4") - before
    stock = stock_of(shop, 4)
    checks.expect(placed == 50 and rows == 50 and stock == 0,
                  "200 concurrent orders against a stock of 50: %d placed, %d rows, stock %d"
                  % (placed, rows, stock))
    checks.expect(wrong == 0, "every confirmation shows the visitor's own order (%d did not)" % wrong)
    checks.expect(len(shop.mails()) - mails == 50, "one mail for every order placed")


PAGES = ["index.tnx", "index.tnx?q=tea", "index.tnx?category=2", "product.tnx?id=%d",
         "product.tnx?id=%d", "orders.tnx", "index.tnx?q=O%27Brien"]


def load_plan(count, products, rng):
    """Visits that add up to `count` requests: most fetch one page; every
    fourth visitor fills a basket with one or two products (one request
    each) and orders it (one more)."""
    plan = []
    requests = 0
    while requests < count:
        if len(plan) % 4 == 3 and count - requests >= 3:
            chosen = rng.sample(range(1, products + 1), rng.randint(1, 2))
            lines = [(p, rng.randint(1, 3)) for p in chosen]
            plan.append(("order", (lines, "Load %d" % len(plan))))
            requests += len(lines) + 1
        else:
            plan.append(("page", rng.choice(PAGES).replace("%d", str(rng.randint(1, products)))))
            requests += 1
    return plan


def check_load(shop, checks, count, concurrency):
    """`count` requests from visitors `concurrency` at a time."""
    products = shop.value("SELECT count(*) FROM product")
    stock_before = shop.value("SELECT sum(stock) FROM product")
    orders_before = shop.value("SELECT count(*) FROM orders")
    lines_before = shop.value("SELECT coalesce(sum(quantity), 0) FROM order_line")
    mails_before = len(shop.mails())
    totals = {"requests": 0, "placed": 0, "pieces": 0}
    lock = threading.Lock()
    failures = []

    def fetched(what, status, body):
        with lock:
            totals["requests"] += 1
            if not complete(status, body):
                failures.append((what, status, body[:300]))
                return False
        return True

    def visit(step):
        kind, what = step
        if kind == "page":
            fetched(what, *shop.fetch(what))
            return
        lines, customer = what
        basket = None
        for product, quantity in lines:
            basket, status, body = add_to_basket(shop, basket, product, quantity)
            if not fetched("basket.tnx", status, body):
                return
        status, body = order(shop, basket, customer)
        if fetched("order.tnx", status, body) and PLACED.search(body):
            # A sold-out product stays out of the basket, so the pieces
            # ordered are those the confirmation lists.
            pieces = sum(int(n) for n in re.findall(r"<li>(\d+) &times;", body))
            with lock:
                totals["placed"] += 1
                totals["pieces"] += pieces

    plan = load_plan(count, products, random.Random(15))
    start = time.monotonic()
    in_parallel(visit, plan, concurrency)
    seconds = time.monotonic() - start

    rows = shop.value("SELECT count(*) FROM orders") - orders_before
    lined = shop.value("SELECT coalesce(sum(quantity), 0) FROM order_line") - lines_before
    stock_after = shop.value("SELECT sum(stock) FROM product")
    lowest = shop.value("SELECT min(stock) FROM product")
    mails = len(shop.mails()) - mails_before
    print("load: %d requests, %d at a time, in %.1f s (%.0f requests/s); %d failed; "
          "%d orders placed, %d rows, %d mails, %d pieces ordered, %d in order lines, stock %d -> %d, "
          "lowest %d" % (totals["requests"], concurrency, seconds, totals["requests"] / seconds, len(failures),
                         totals["placed"], rows, mails, totals["pieces"], lined, stock_before, stock_after,
                         lowest))
    for what, status, body in failures[:5]:
        print("  failed: %s (status %d): %s" % (what, status, body.replace("\n", " ")))
    checks.expect(not failures, "every response complete")
    checks.expect(totals["placed"] == rows == mails, "orders placed = new rows = mails sent")
    checks.expect(stock_before - stock_after == totals["pieces"] == lined,
                  "stock taken = pieces ordered = pieces in the order lines")
    checks.expect(lowest >= 0, "no stock below zero")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--url", required=True)
    parser.add_argument("--db", required=True)
    parser.add_argument("--mail", required=True, help="the directory of the captured mails")
    parser.add_argument("what", choices=["orders", "load"])
    parser.add_argument("--requests", type=int, default=2000)
    parser.add_argument("--concurrency", type=int, default=32)
    args = parser.parse_args()
    shop = Shop(args.url, args.db, args.mail)
    checks = Checks()
    if args.what == "orders":
        check_basket(shop, checks)
        check_orders(shop, checks)
    else:
        check_load(shop, checks, args.requests, args.concurrency)
    return 1 if checks.failures else 0


if __name__ == "__main__":
    sys.exit(main())
