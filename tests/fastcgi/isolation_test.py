#!/usr/bin/env python3
"""Isolation between the requests of one persistent tarnix:

  isolation_test.py --tarnix PATH [--requests N]

N requests (10000 unless told) go to one process, in turn to pages that write
140,000 bytes, set
gl variables, show the request's user and form (the process's environment
holds another user and a query string, which must never show; a user one
request names must not reach the next), create and open a session (and leave it open, or fail while
it is open), fail with a runtime error after setting gl, have a syntax
error, run out of their memory limit, insert a row and fail before the
commit, insert a row and commit, and count the rows. Every answer must be
the page's own: gl always starts empty, the uncommitted rows are never
seen (the count is the number of committed inserts so far, also read with
sqlite3 at the end), the session file is never left locked (checked with a
lock of this process after every session page), the process keeps running.
The open descriptors of the process (sockets aside) are the same after every
500 requests as after the first 1000, and its resident memory after the last request is
within 10% (or 2 MB) of what it was after the first 1000; the first page that
recurses deeply leaves it less than 10 MB above what it was before (the
stack such a page reached goes back to the system, its locals to the heap).
"""
import argparse
import fcntl
import os
import sqlite3
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from fastcgiclient import FastCgiServer, ServerGone  # noqa: E402
from pagetest import sqlite_driver  # noqa: E402

SESSION_HEADER = 52

PAGES = {
    # page: (text, a fragment its answer must hold)
    "gl.tnx": ("<? len(gl)>;<let gl.mark = 1><let gl.more = \"x\"><? len(gl)>", "0;2"),
    "session.tnx": ("<let se.n = 7><? sessioniCreate(\"s1\", \"iso\")><let se = emptytuple>"
                    "<? sessioniOpen(\"s1\", \"iso\")>,<? se.n>,<? len(gl)>", "true,7,0"),
    "sessionfail.tnx": ("<? sessioniOpen(\"s1\", \"iso\")>,<? se.n><let gl.mark = 3><? 1/0>",
                        "transient error"),
    "runtime.tnx": ("<? len(gl)>;<let gl.mark = 2><? 1/0>", "transient error"),
    "syntax.tnx": ("<? len(gl)><if 1 <", "temporarly offline"),
    "memory/big.tnx": ("<? len(gl)>;<let gl.mark = 4><let i = 0>"
                       "<while i < 300000><let a = \"abc\" + i><let i = i + 1></while>never",
                       "exceeded memory limit"),
    "dbfail.tnx": ("<dbupdate>insert into t values (1)</dbupdate>inserted<? 1/0>", "transient error"),
    "dbok.tnx": ("<dbupdate>insert into t values (2)</dbupdate>committed", "committed"),
    "vars.tnx": ("[<? SrvUser>|<? len(ff)>]", None),
    # Three records of the largest size and a part of one, in order.
    "long.tnx": ("<let i = 0><while i < 20000>[<? i \"%05d\">]<let i = i + 1></while>end",
                 "".join(f"[{i:05d}]" for i in range(20000)) + "end"),
    # About 16 MB of the page's stack: the process must give it back.
    "deep.tnx": ("<def f n><if n < 20000><f n=n+1></if></def><f n=0>deep", "deep"),
    "dbcount.tnx": ("<dbquery>select count(*) as n from t where i = 1<dbrow>failed=<dbf n>;</db>"
                    "<dbquery>select count(*) as n from t<dbrow>rows=<dbf n>;</db>", None),
}
ORDER = ["gl.tnx", "session.tnx", "dbfail.tnx", "runtime.tnx", "dbcount.tnx", "sessionfail.tnx",
         "syntax.tnx", "dbok.tnx", "memory/big.tnx", "dbcount.tnx", "vars.tnx", "vars.tnx",
         "deep.tnx", "long.tnx"]


class Failure(Exception):
    pass


def status(pid, field):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise Failure(f"no {field} for process {pid}")


def descriptors(pid):
    """The process's open descriptors other than sockets, with what they name
    (the request's connection may still be closing when the answer is in)."""
    found = []
    for fd in sorted(os.listdir(f"/proc/{pid}/fd"), key=int):
        try:
            target = os.readlink(f"/proc/{pid}/fd/{fd}")
        except OSError:
            continue
        if not target.startswith("socket:"):
            found.append(f"{fd}:{target}")
    return found


def check_unlocked(path):
    with open(path, "rb+") as f:
        try:
            fcntl.lockf(f, fcntl.LOCK_EX | fcntl.LOCK_NB, SESSION_HEADER, 0)
        except OSError:
            raise Failure("the session file is still locked after the request")
        fcntl.lockf(f, fcntl.LOCK_UN, SESSION_HEADER, 0)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--tarnix", required=True)
    ap.add_argument("--requests", type=int, default=10000)
    ap.add_argument("--no-memory-check", action="store_true",
                    help="leave resident memory unchecked (a sanitizer's quarantine keeps freed memory)")
    a = ap.parse_args()
    d = tempfile.mkdtemp(prefix="tnxiso.")
    database = os.path.join(d, "iso.db")
    con = sqlite3.connect(database)
    con.execute("CREATE TABLE t (i INTEGER)")
    con.commit()
    con.close()
    with open(os.path.join(d, "odbcinst.ini"), "w") as f:
        f.write(f"[SQLite3]\nDriver={sqlite_driver()}\n")
    with open(os.path.join(d, "odbc.ini"), "w") as f:
        f.write(f"[iso]\nDriver=SQLite3\nDatabase={database}\n")
    os.makedirs(os.path.join(d, "sessions"))
    os.makedirs(os.path.join(d, "memory"))
    ini = f"datasource=iso dbwrite=T autocommit=F optconn=T message=F sessiondir={d}/sessions\n"
    with open(os.path.join(d, "tarnix.ini"), "w") as f:
        f.write(ini)
    with open(os.path.join(d, "memory", "tarnix.ini"), "w") as f:
        f.write(ini.replace("optconn=T", "optconn=T memlimit=1"))
    for name, (text, _) in PAGES.items():
        with open(os.path.join(d, name), "w") as f:
            f.write(text)
    # Request variables in the process's environment must never reach a page.
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "ODBCSYSINI": d,
           "ODBCINI": os.path.join(d, "odbc.ini"), "TZ": "UTC",
           "REMOTE_USER": "process-user", "QUERY_STRING": "leak=1"}
    for k in ("ASAN_OPTIONS", "UBSAN_OPTIONS"):
        if k in os.environ:
            env[k] = os.environ[k]
    server = FastCgiServer([a.tarnix], env)
    session = os.path.join(d, "sessions", "s1")
    committed = 0
    rss_early = fds = None
    deep_growth = None
    start = time.time()
    try:
        for n in range(1, a.requests + 1):
            page = ORDER[n % len(ORDER)]
            params = {"REQUEST_METHOD": "GET", "REMOTE_ADDR": "127.0.0.1",
                      "SCRIPT_FILENAME": os.path.join(d, page)}
            # Every other vars page names a user of its own: the next one
            # must not see it.
            user = f"user{n}" if n % 2 else None
            if page == "vars.tnx" and user:
                params["REMOTE_USER"] = user
            rss_before = status(server.pid, "VmRSS") if page == "deep.tnx" and deep_growth is None else None
            try:
                out, _ = server.request(params)
            except (OSError, ServerGone) as e:
                raise Failure(f"request {n} ({page}) got no answer: {e}")
            out = out.decode("latin-1")
            expected = PAGES[page][1]
            if page == "dbcount.tnx":
                expected = f"failed=0;rows={committed};"
            if page == "vars.tnx":
                expected = f"[{user or ''}|0]"
            if expected not in out:
                raise Failure(f"request {n} ({page}): {expected!r} not in {out!r}")
            if page == "dbok.tnx":
                committed += 1
            if rss_before is not None:
                deep_growth = status(server.pid, "VmRSS") - rss_before
                if not a.no_memory_check and deep_growth > 10240:
                    raise Failure(f"a deep recursion left resident memory {deep_growth} kB higher")
            if page.startswith("session"):
                check_unlocked(session)
            if not server.alive():
                raise Failure(f"the process ended after request {n} ({page})")
            if n == min(1000, a.requests):
                rss_early = status(server.pid, "VmRSS")
                fds = descriptors(server.pid)
            if n > 1000 and n % 500 == 0 and descriptors(server.pid) != fds:
                raise Failure(f"open descriptors after request {n}: {descriptors(server.pid)}, "
                              f"after request 1000: {fds}")
        rss_late = status(server.pid, "VmRSS")
        elapsed = time.time() - start
        if not a.no_memory_check and rss_late > max(rss_early * 1.10, rss_early + 2048):
            raise Failure(f"resident memory grew from {rss_early} kB after 1000 requests to "
                          f"{rss_late} kB after {a.requests}")
        rows = sqlite3.connect(database).execute("select count(*), sum(i = 1) from t").fetchone()
        if rows[0] != committed or rows[1]:
            raise Failure(f"the table holds {rows[0]} rows ({rows[1]} of failed pages), "
                          f"{committed} committed")
    except Failure as e:
        print(f"FAIL: {e}")
        return 1
    finally:
        server.stop()
    print(f"isolation: {a.requests} requests in {elapsed:.1f} s to one process; resident memory "
          f"{rss_early} kB after 1000, {rss_late} kB after {a.requests}; {committed} rows committed; "
          f"the first deep recursion added {deep_growth} kB")
    return 0


if __name__ == "__main__":
    sys.exit(main())
