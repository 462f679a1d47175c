#!/usr/bin/env python3
"""scripts/serve on a small site: a failing page comes in the developer
form of the error page, its log line shows in serve's own output, and the
site's settings file is left as it was.

  serve_test.py --tarnix PATH --var DIR
"""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
from netutil import free_port, wait_for_port  # noqa: E402
from pagetest import sqlite_driver  # noqa: E402

SERVE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../scripts/serve")
SETTINGS = "datasource=tarnixdev message=F\n"


def make_site(tmp):
    site = os.path.join(tmp, "site")
    os.makedirs(site)
    with open(os.path.join(site, "tarnix.ini"), "w") as f:
        f.write(SETTINGS)
    with open(os.path.join(site, "bad.tnx"), "w") as f:
        f.write("before\n<? nosuch.field>\n")
    db = os.path.join(tmp, "dev.db")
    subprocess.run(["sqlite3", db, "CREATE TABLE t (a INTEGER);"], check=True)
    with open(os.path.join(tmp, "odbcinst.ini"), "w") as f:
        f.write("[SQLite3]\nDriver=%s\n" % sqlite_driver())
    with open(os.path.join(tmp, "odbc.ini"), "w") as f:
        f.write("[tarnixdev]\nDriver=SQLite3\nDatabase=%s\n" % db)
    return site


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--tarnix", required=True)
    ap.add_argument("--var", required=True)
    args = ap.parse_args()
    tmp = tempfile.mkdtemp(prefix="tnxserve.")
    site = make_site(tmp)
    port = free_port()
    env = dict(os.environ, ODBCSYSINI=tmp, ODBCINI=os.path.join(tmp, "odbc.ini"))
    out = open(os.path.join(tmp, "serve.out"), "w+")
    proc = subprocess.Popen([SERVE, site, "--port", str(port), "--tarnix", args.tarnix,
                             "--var", args.var], env=env, stdout=out, stderr=subprocess.STDOUT,
                            start_new_session=True)
    failures = []
    try:
        if not wait_for_port(port):
            out.seek(0)
            failures.append("serve did not start:\n" + out.read())
            return report(failures, tmp)
        body = subprocess.run(["curl", "-s", "--max-time", "30",
                               "http://127.0.0.1:%d/bad.tnx" % port],
                              capture_output=True, text=True).stdout
        for text in ("before", "at Line:2 Col:", "$debug=pp", "Call Hierarchy"):
            if text not in body:
                failures.append("the error page lacks %r:\n%s" % (text, body[:2000]))
        log = ""
        for _ in range(50):
            out.seek(0)
            log = out.read()
            if "tarnix error in" in log:
                break
            time.sleep(0.1)
        if "url: /bad.tnx, tarnix error in" not in log:
            failures.append("serve did not show the log line:\n" + log)
        with open(os.path.join(site, "tarnix.ini")) as f:
            if f.read() != SETTINGS:
                failures.append("the site's tarnix.ini was changed")
    finally:
        os.killpg(proc.pid, signal.SIGTERM)
        proc.wait(timeout=10)
    return report(failures, tmp)


def report(failures, tmp):
    """Prints the failures (keeping the scratch directory) or "ok"; the exit status."""
    if failures:
        for f in failures:
            print("FAIL", f)
        print("(scratch directory %s)" % tmp)
        return 1
    shutil.rmtree(tmp)
    print("serve: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
