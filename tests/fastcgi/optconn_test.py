#!/usr/bin/env python3
"""Connections kept between the requests of one persistent tarnix (optconn),
on the private PostgreSQL server of the tests:

  optconn_test.py --tarnix PATH --postgres-dir DIR

- with optconn on, the second request runs on the first one's server
  process; with it off, on a new one;
- work a page left uncommitted (autocommit off, a runtime error after the
  insert) is rolled back before the connection serves the next request, and
  the kept connection is idle, not in a transaction;
- other credentials get a connection of their own;
- a connection whose server process was ended fails one request with the
  database error page and is then replaced by a fresh one.
"""
import argparse
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from fastcgiclient import FastCgiServer  # noqa: E402
from pagetest import pg_driver  # noqa: E402

PID_PAGE = "<dbquery>select pg_backend_pid() as p<dbrow>pid=<dbf p>;</db>"
COUNT_PAGE = "<dbquery>select count(*) as n from t<dbrow>rows=<dbf n>;</db>"
INSERT_PAGE = "<dbupdate>insert into t values (1)</dbupdate>inserted<? 1/0>"


class Failure(Exception):
    pass


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--tarnix", required=True)
    ap.add_argument("--postgres-dir", required=True)
    a = ap.parse_args()
    with open(os.path.join(a.postgres_dir, "port")) as f:
        port = f.read().strip()
    d = tempfile.mkdtemp(prefix="tnxoptconn.")
    db = f"optconn_{os.getpid()}"
    role = f"other_{os.getpid()}"

    def psql(sql, database=db):
        p = subprocess.run(["psql", "-X", "-qAt", "-h", "127.0.0.1", "-p", port, "-U", "tarnix",
                            "-d", database, "-c", sql], capture_output=True, text=True)
        if p.returncode != 0:
            raise Failure(f"psql {sql!r}: {p.stderr}")
        return p.stdout.strip()

    psql(f"CREATE DATABASE {db}", "postgres")
    psql("CREATE TABLE t (i integer)")
    psql(f"CREATE ROLE {role} LOGIN")
    with open(os.path.join(d, "odbcinst.ini"), "w") as f:
        f.write(f"[PostgreSQL]\nDriver={pg_driver()}\n")
    with open(os.path.join(d, "odbc.ini"), "w") as f:
        f.write(f"[pg]\nDriver=PostgreSQL\nServername=127.0.0.1\nPort={port}\nDatabase={db}\n")
    sites = {
        "keep": "datasource=pg user=tarnix optconn=T dbwrite=T autocommit=F message=F\n",
        "nokeep": "datasource=pg user=tarnix optconn=F message=F\n",
        "other": f"datasource=pg user={role} optconn=T message=F\n",
    }
    for site, ini in sites.items():
        os.makedirs(os.path.join(d, site))
        with open(os.path.join(d, site, "tarnix.ini"), "w") as f:
            f.write(ini)
        for name, text in (("pid.tnx", PID_PAGE), ("count.tnx", COUNT_PAGE), ("insert.tnx", INSERT_PAGE)):
            with open(os.path.join(d, site, name), "w") as f:
                f.write(text)
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "ODBCSYSINI": d,
           "ODBCINI": os.path.join(d, "odbc.ini")}
    for k in ("ASAN_OPTIONS", "UBSAN_OPTIONS"):
        if k in os.environ:
            env[k] = os.environ[k]
    server = FastCgiServer([a.tarnix], env)

    def get(site, page):
        out, _ = server.request({"REQUEST_METHOD": "GET", "SCRIPT_FILENAME": os.path.join(d, site, page)})
        return out.decode("latin-1")

    def pid(site):
        out = get(site, "pid.tnx")
        if "pid=" not in out:
            raise Failure(f"{site}/pid.tnx: {out!r}")
        return out.split("pid=")[1].split(";")[0]

    try:
        first, second = pid("keep"), pid("keep")
        if first != second:
            raise Failure(f"optconn on: a new server process for the second request ({first}, {second})")
        a1, a2 = pid("nokeep"), pid("nokeep")
        if a1 == a2 or first in (a1, a2):
            raise Failure(f"optconn off: the connection was kept ({a1}, {a2})")
        if pid("keep") == first:
            raise Failure("a request without optconn in between left the kept connection in use")

        kept = pid("keep")
        out = get("keep", "insert.tnx")
        if "inserted" not in out or "transient error" not in out:
            raise Failure(f"insert page: {out!r}")
        if pid("keep") != kept:
            raise Failure("the connection was not kept after the failed page")
        state = psql(f"SELECT state FROM pg_stat_activity WHERE pid = {kept}")
        if state != "idle":
            raise Failure(f"the kept connection is {state!r} after the failed page, not idle")
        out = get("keep", "count.tnx")
        if "rows=0;" not in out:
            raise Failure(f"the failed page's uncommitted row is visible: {out!r}")
        if psql("SELECT count(*) FROM t") != "0":
            raise Failure("the failed page's row was committed")

        theirs = pid("other")
        if theirs == kept or psql(f"SELECT usename FROM pg_stat_activity WHERE pid = {theirs}") != role:
            raise Failure("other credentials did not get a connection of their own")

        mine = pid("keep")
        psql(f"SELECT pg_terminate_backend({mine})")
        out = get("keep", "pid.tnx")
        if "pid=" in out and out.split("pid=")[1].split(";")[0] == mine:
            raise Failure("a request ran on a connection whose server process had ended")
        fresh = pid("keep")
        if fresh == mine or pid("keep") != fresh:
            raise Failure(f"the ended connection was not replaced by one kept afresh ({mine}, {fresh})")
        if not server.alive():
            raise Failure("the process ended")
    except Failure as e:
        print(f"FAIL: {e}")
        return 1
    finally:
        server.stop()
        psql(f"DROP DATABASE IF EXISTS {db} WITH (FORCE)", "postgres")
        psql(f"DROP ROLE IF EXISTS {role}", "postgres")
    print("optconn: kept, rolled back, separated by credentials and replaced after a failure")
    return 0


if __name__ == "__main__":
    sys.exit(main())
