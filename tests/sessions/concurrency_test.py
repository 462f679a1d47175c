#!/usr/bin/env python3
"""Many requests on one session at once: the header lock serialises them.

  concurrency_test.py --tarnix PATH [--requests N] [--parallel P]
      starts N runs of tarnix as CGI requests, P at a time, each opening the
      same session, adding one to a counter in se and closing it
  concurrency_test.py --tarnix PATH --lighttpd [...]
      the same through lighttpd running tarnix as a CGI program on a free
      loopback port, every request sent with curl

Afterwards the counter must be exactly N, and every request must have
answered true for the open, a read of the same file while it is open, and
the close. Each page also spends a while between opening and closing, so
that requests that were not kept apart would overwrite each other's counts.
Exit status 0 when all passes.
"""
import argparse
import concurrent.futures
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
from netutil import free_port, wait_for_port  # noqa: E402

SQLITE_DRIVERS = [
    "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so",
    "/usr/lib/aarch64-linux-gnu/odbc/libsqlite3odbc.so",
]

PAGES = {
    "create.tnx": '<let se.count = 0><? sessioniCreate("counter", "k")>\n',
    # The loop keeps the session open long enough for the others to arrive.
    # Reading the open session's own file again must not drop its lock.
    "step.tnx": '[<? sessioniOpen("counter", "k")>|<? sessioniRead("counter", "k")>|'
                '<let c = se.count><let i = 0><while i < 2000><let i = i + 1></while>'
                '<let se.count = c + 1><? sessioniClose("k")>]\n',
    "show.tnx": '[<? sessioniRead("counter", "k")>|<? se.count>]\n',
}


def setup(d):
    driver = next((p for p in SQLITE_DRIVERS if os.path.exists(p)), "libsqlite3odbc.so")
    with open(os.path.join(d, "odbcinst.ini"), "w") as f:
        f.write(f"[SQLite3]\nDescription=SQLite 3\nDriver={driver}\n")
    with open(os.path.join(d, "odbc.ini"), "w") as f:
        f.write(f"[tarnixtest]\nDriver=SQLite3\nDatabase={d}/test.db\n")
    with open(os.path.join(d, "tarnix.ini"), "w") as f:
        f.write(f"datasource=tarnixtest sessiondir={d}/sessions message=F\n")
    os.mkdir(os.path.join(d, "sessions"))
    for name, text in PAGES.items():
        with open(os.path.join(d, name), "w") as f:
            f.write(text)


class Direct:
    """Runs tarnix itself as the web server would, one process per request."""

    def __init__(self, tarnix, d):
        self.tarnix, self.d = tarnix, d

    def get(self, page):
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "ODBCSYSINI": self.d,
               "ODBCINI": os.path.join(self.d, "odbc.ini"), "REQUEST_METHOD": "GET",
               "QUERY_STRING": "", "REMOTE_ADDR": "127.0.0.1", "SCRIPT_NAME": "/" + page}
        for k in ("ASAN_OPTIONS", "UBSAN_OPTIONS"):
            if k in os.environ:
                env[k] = os.environ[k]
        p = subprocess.run([self.tarnix, os.path.join(self.d, page)], cwd=self.d, env=env,
                           capture_output=True, timeout=120)
        return p.stdout.decode("latin-1")

    def stop(self):
        pass


class Lighttpd:
    """lighttpd on a free loopback port, with tarnix as its CGI program."""

    def __init__(self, tarnix, d):
        self.port = free_port()
        conf = os.path.join(d, "lighttpd.conf")
        with open(conf, "w") as f:
            f.write(f'''server.document-root = "{d}"
server.bind = "127.0.0.1"
server.port = {self.port}
server.errorlog = "{d}/error.log"
server.modules = ("mod_cgi", "mod_setenv", "mod_access")
url.access-deny = (".ini", ".conf", ".db")
static-file.exclude-extensions = (".tnx")
cgi.assign = (".tnx" => "{tarnix}")
setenv.add-environment = ("ODBCSYSINI" => "{d}", "ODBCINI" => "{d}/odbc.ini", "TZ" => "UTC",
                          "ASAN_OPTIONS" => "{os.environ.get("ASAN_OPTIONS", "")}",
                          "UBSAN_OPTIONS" => "{os.environ.get("UBSAN_OPTIONS", "")}")
''')
        self.server = subprocess.Popen(["lighttpd", "-D", "-f", conf])
        if wait_for_port(self.port, seconds=10, pause=0.1):
            return
        self.stop()
        raise SystemExit("lighttpd did not start")

    def get(self, page):
        p = subprocess.run(["curl", "-s", "--max-time", "120",
                            f"http://127.0.0.1:{self.port}/{page}"],
                           capture_output=True, timeout=130)
        return p.stdout.decode("latin-1")

    def stop(self):
        self.server.terminate()
        self.server.wait(timeout=10)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--tarnix", required=True)
    ap.add_argument("--lighttpd", action="store_true")
    ap.add_argument("--requests", type=int, default=200)
    ap.add_argument("--parallel", type=int, default=16)
    a = ap.parse_args()
    if a.lighttpd and not shutil.which("lighttpd"):
        print("lighttpd is not installed")
        return 77
    d = tempfile.mkdtemp(prefix="tnxsessions.")
    setup(d)
    tarnix = os.path.abspath(a.tarnix)
    site = Lighttpd(tarnix, d) if a.lighttpd else Direct(tarnix, d)
    failures = []
    try:
        created = site.get("create.tnx")
        if "true" not in created:
            failures.append("creating the session failed:\n" + created)
        started = time.time()
        with concurrent.futures.ThreadPoolExecutor(a.parallel) as pool:
            answers = list(pool.map(lambda _: site.get("step.tnx"), range(a.requests)))
        took = time.time() - started
        bad = [x for x in answers if "[true|true|true]" not in x]
        if bad:
            failures.append(f"{len(bad)} requests did not answer [true|true|true]; "
                            f"the first:\n{bad[0]}")
        shown = site.get("show.tnx")
        if f"[true|{a.requests}]" not in shown:
            failures.append(f"the counter is not {a.requests}:\n{shown}")
    finally:
        site.stop()
    for f in failures:
        print("FAIL " + f)
    if failures:
        print(f"(directory {d})")
        return 1
    print(f"{a.requests} requests, {a.parallel} at a time, in {took:.2f} s: the counter is {a.requests}")
    shutil.rmtree(d, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
