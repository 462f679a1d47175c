#!/usr/bin/env python3
"""Serves a small site with a real web server and its configuration from
examples/webservers, and fetches pages through it with curl.

  webserver_test.py --server lighttpd|apache|nginx --tarnix PATH

The server runs on a free loopback port with its own folder in /tmp (made
readable for the server's user, www-data, when the test runs as root); the
system's own servers and /etc are not touched. Pages must run with form data
from GET and POST and reach their database; settings, include files,
databases, session files, error files and logs must be refused; words of a
query without "=" must not name the page.
"""
import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
from netutil import free_port, wait_for_port  # noqa: E402
from pagetest import sqlite_driver  # noqa: E402

CONFIGS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../examples/webservers")
SKIP = 77
WORD = re.compile("@[A-Z]+@")

INDEX = """<dbquery>select name from t order by name<dbrow>[<dbf name>]</db>
<include head.dbh>index of the site
<? ff.q>
"""

SECRET = "SECRET-CONTENT"
# (path, what it stands for, a text of it that must not be shown): every one
# must be refused.
REFUSED = [
    ("/tarnix.ini", "the settings file", "datasource="),
    ("/lib/head.dbh", "an include file", "head of the site"),
    ("/site.db", "a database", "SQLite format"),
    ("/private/sess1", "a session file", SECRET),
    ("/tarnixerr126.1.31.23.5.9.htm", "an error file", SECRET),
    ("/error.log", "an error log", SECRET),
    ("/.hidden", "a hidden file", SECRET),
]

class Failure(Exception):
    pass


def write(path, text, mode=0o644):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, mode)


def fill(template, out, words):
    with open(os.path.join(CONFIGS, template)) as f:
        text = f.read()
    for name, value in words.items():
        text = text.replace("@%s@" % name, value)
    left = [l for l in text.splitlines() if not l.lstrip().startswith("#") and WORD.search(l)]
    assert not left, "unfilled words in %s: %s" % (template, left)
    write(out, text)
    return out


def make_site(tmp, tarnix):
    """The site, its database and ODBC files, and the program's own folder
    with the settings used when the program runs without a page argument."""
    site = os.path.join(tmp, "site")
    db = os.path.join(site, "site.db")
    os.makedirs(site)
    subprocess.run(["sqlite3", db, "CREATE TABLE t (name VARCHAR(10));"
                    "INSERT INTO t VALUES ('apple'), ('pear');"], check=True)
    os.chmod(db, 0o644)
    settings = "datasource=tarnixweb message=F include=%s/lib\n" % site
    write(os.path.join(site, "index.tnx"), INDEX)
    write(os.path.join(site, "style.css"), "body { color: black }\n")
    write(os.path.join(site, "lib/head.dbh"), "<let x = 1>head of the site\n")
    write(os.path.join(site, "tarnix.ini"), settings)
    for path, _, shown in REFUSED:
        if shown == SECRET:
            write(site + path, SECRET + "\n")
    write(os.path.join(tmp, "secret.txt"), SECRET + "\n")
    cgibin = os.path.join(tmp, "cgi-bin")
    os.makedirs(cgibin)
    shutil.copy(tarnix, os.path.join(cgibin, "tarnix"))
    write(os.path.join(cgibin, "tarnix.ini"), settings)
    write(os.path.join(tmp, "odbcinst.ini"), "[SQLite3]\nDriver=%s\n" % sqlite_driver())
    write(os.path.join(tmp, "odbc.ini"), "[tarnixweb]\nDriver=SQLite3\nDatabase=%s\n" % db)
    return site, cgibin


class Server:
    def __init__(self, kind, tmp, site, cgibin):
        self.kind = kind
        self.tmp = tmp
        self.run_dir = os.path.join(tmp, "run")
        os.makedirs(self.run_dir)
        # Some servers open their log after giving up root for www-data.
        os.chmod(self.run_dir, 0o777)
        self.port = free_port()
        self.words = {"SITE": site, "CGIBIN": cgibin, "RUN": self.run_dir,
                      "PORT": str(self.port), "TARNIX": os.path.join(cgibin, "tarnix"),
                      "ODBCSYSINI": tmp, "ODBCINI": os.path.join(tmp, "odbc.ini")}
        self.procs = []
        self.spawned = []  # process ids of the FastCGI processes spawn-fcgi started

    def start(self):
        getattr(self, "start_" + self.kind.replace("-", "_"))()
        if wait_for_port(self.port):
            return
        raise Failure("%s did not start:\n%s" % (self.kind, self.log()))

    def start_lighttpd(self):
        conf = fill("lighttpd.conf", os.path.join(self.run_dir, "lighttpd.conf"), self.words)
        self.procs.append(subprocess.Popen(["lighttpd", "-D", "-f", conf]))

    def start_apache(self):
        conf = fill("apache.conf", os.path.join(self.run_dir, "apache.conf"), self.words)
        # Apache signals its whole process group when it stops.
        self.procs.append(subprocess.Popen(["apache2", "-f", conf, "-DFOREGROUND"],
                                           start_new_session=True))

    def start_lighttpd_fastcgi(self):
        conf = fill("lighttpd-fastcgi.conf", os.path.join(self.run_dir, "lighttpd.conf"), self.words)
        self.procs.append(subprocess.Popen(["lighttpd", "-D", "-f", conf]))

    def start_nginx_fastcgi(self):
        # The command of the configuration's comment, with the pid file kept
        # so that the processes can be ended.
        sock = os.path.join(self.run_dir, "tarnix.socket")
        pids = os.path.join(self.run_dir, "tarnix.pids")
        user = ["-U", "www-data", "-u", "www-data"] if os.getuid() == 0 else []
        env = dict(os.environ, ODBCSYSINI=self.words["ODBCSYSINI"], ODBCINI=self.words["ODBCINI"])
        subprocess.run(["spawn-fcgi", "-s", sock, "-M", "0660", "-F", "2", "-P", pids] + user +
                       ["--", self.words["TARNIX"]], env=env, check=True, capture_output=True)
        with open(pids) as f:
            self.spawned = [int(p) for p in f.read().split()]
        conf = fill("nginx-fastcgi.conf", os.path.join(self.run_dir, "nginx.conf"), self.words)
        self.procs.append(subprocess.Popen(["nginx", "-c", conf, "-p", self.run_dir,
                                            "-g", "daemon off;"]))

    def start_nginx(self):
        sock = os.path.join(self.run_dir, "fcgiwrap.sock")
        self.words["FASTCGI"] = "unix:" + sock
        # The socket must be open to nginx's workers, which run as www-data.
        self.procs.append(subprocess.Popen(["fcgiwrap", "-s", "unix:" + sock],
                                           preexec_fn=lambda: os.umask(0)))
        # nginx answers 502 until fcgiwrap listens, so wait for its socket.
        for _ in range(200):
            if os.path.exists(sock):
                break
            time.sleep(0.05)
        else:
            raise Failure("fcgiwrap did not create its socket " + sock)
        conf = fill("nginx.conf", os.path.join(self.run_dir, "nginx.conf"), self.words)
        self.procs.append(subprocess.Popen(["nginx", "-c", conf, "-p", self.run_dir,
                                            "-g", "daemon off;"]))

    def stop(self):
        for pid in self.spawned:
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        for p in reversed(self.procs):
            p.terminate()
            try:
                p.wait(timeout=10)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()

    def log(self):
        path = os.path.join(self.run_dir, "error.log")
        if not os.path.exists(path):
            return "(no error log)"
        with open(path) as f:
            return f.read()[-3000:]

    def fetch(self, path, data=None):
        cmd = ["curl", "-s", "-g", "--max-time", "30", "-o", "-", "-w", "\n%{http_code}",
               "http://127.0.0.1:%d%s" % (self.port, path)]
        if data is not None:
            cmd += ["--data", data]
        out = subprocess.run(cmd, capture_output=True, text=True).stdout
        body, _, code = out.rpartition("\n")
        return int(code or 0), body


def expect_page(server, path, data=None, wanted=()):
    code, body = server.fetch(path, data)
    for text in ("[apple][pear]", "head of the site", "index of the site") + tuple(wanted):
        if code != 200 or text not in body:
            raise Failure("%s %s: status %d, %r missing:\n%s" % (
                "POST" if data else "GET", path, code, text, body[:2000]))
    if SECRET in body:
        raise Failure("GET %s showed a file that is no page:\n%s" % (path, body[:2000]))


def run_checks(server, tmp):
    failures = []

    def check(fn, *args, **kw):
        try:
            fn(*args, **kw)
        except Failure as e:
            failures.append(str(e))

    check(expect_page, server, "/")
    check(expect_page, server, "/index.tnx?q=from+the+query", wanted=("from the query",))
    check(expect_page, server, "/index.tnx", data="q=posted", wanted=("posted",))
    # A query without "=" that names a file: some servers pass its words as
    # command-line arguments.
    check(expect_page, server, "/index.tnx?" + os.path.join(tmp, "secret.txt"))
    code, body = server.fetch("/style.css")
    if code != 200 or "color: black" not in body:
        failures.append("GET /style.css: status %d" % code)
    for path, what, shown in REFUSED:
        code, body = server.fetch(path)
        if code not in (403, 404) or shown in body:
            failures.append("GET %s (%s) was not refused: status %d" % (path, what, code))
    if server.kind == "apache":
        code, body = server.fetch("/tarnix-cgi/tarnix/index.tnx")
        if code not in (403, 404) or "index of the site" in body:
            failures.append("the program's own address ran a page: status %d" % code)
    return failures


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--server", required=True,
                    choices=["lighttpd", "apache", "nginx", "lighttpd-fastcgi", "nginx-fastcgi"])
    ap.add_argument("--tarnix", required=True)
    args = ap.parse_args()
    program = {"lighttpd": "lighttpd", "apache": "apache2", "nginx": "nginx",
               "lighttpd-fastcgi": "lighttpd", "nginx-fastcgi": "nginx"}[args.server]
    helper = {"nginx": ("fcgiwrap",), "nginx-fastcgi": ("spawn-fcgi",)}.get(args.server, ())
    for needed in (program, "curl", "sqlite3") + helper:
        if not shutil.which(needed):
            print("skipped: %s is not installed" % needed)
            return SKIP
    tmp = tempfile.mkdtemp(prefix="tnxweb.")
    # The server's user must be able to read the site, the program and the
    # ODBC files when the test runs as root.
    os.chmod(tmp, 0o755)
    server = None
    try:
        site, cgibin = make_site(tmp, os.path.abspath(args.tarnix))
        server = Server(args.server, tmp, site, cgibin)
        server.start()
        failures = run_checks(server, tmp)
    except Failure as e:
        failures = [str(e)]
    finally:
        if server:
            server.stop()
    if failures:
        for f in failures:
            print("FAIL", f)
        print("server log:\n" + server.log() if server else "")
        print("(scratch directory %s)" % tmp)
        return 1
    shutil.rmtree(tmp)
    print("%s: ok" % args.server)
    return 0


if __name__ == "__main__":
    sys.exit(main())
