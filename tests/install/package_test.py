#!/usr/bin/env python3
"""Builds the Debian package of a build tree and runs pages through it.

The package is made with cpack from the tree's own install rules, unpacked
into a scratch root with dpkg-deb, and its tarnix runs a page on a SQLite
data source, once from the command line and once as a CGI program. The
package must declare the ODBC driver manager and the SQLite driver. With
--mail the package also holds the mail library and the registry file that
names it (a configuration file of the package); a page then sends a mail
through the unpacked library, and a cmake --install under another prefix
must name the library where it put it. With --odbc-setup the setup program registers
a data source through the unpacked installer library.
"""
import argparse
import glob
import gzip
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
from pagetest import sqlite_driver  # noqa: E402

REGISTRY_SECTION = "[SOFTWARE\\Microsoft\\Windows Messaging Subsystem]"


class Failure(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)


def run(cmd, **kw):
    return subprocess.run(cmd, capture_output=True, text=True, timeout=120, **kw)


def build_package(build, out):
    r = run(["cpack", "-G", "DEB", "-B", out, "--config",
             os.path.join(build, "CPackConfig.cmake")], cwd=build)
    check(r.returncode == 0, "cpack failed:\n" + r.stdout + r.stderr)
    debs = glob.glob(os.path.join(out, "*.deb"))
    check(len(debs) == 1, "cpack made %d packages" % len(debs))
    return debs[0]


def field(deb, name):
    return run(["dpkg-deb", "-f", deb, name]).stdout.strip()


def check_control(deb):
    depends = [d.strip().split(" ")[0] for d in field(deb, "Depends").split(",")]
    for needed in ("unixodbc", "libsqliteodbc", "libodbc2"):
        check(needed in depends, "Depends lacks %s: %s" % (needed, depends))
    check(field(deb, "Package") == "tarnix", "package name")


def check_man_pages(root):
    """Every manual page of docs/man is in the package, in its section,
    compressed, and unpacks to the page itself."""
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../docs/man")
    for page in glob.glob(os.path.join(source, "*.[1-9]")):
        name = os.path.basename(page)
        installed = os.path.join(root, "usr/share/man/man%s" % name[-1], name + ".gz")
        check(os.path.exists(installed), "manual page %s.gz is not in the package" % name)
        with gzip.open(installed, "rb") as packed, open(page, "rb") as plain:
            check(packed.read() == plain.read(), "manual page %s.gz differs from %s" % (name, page))


def odbc_files(tmp):
    db = os.path.join(tmp, "site.db")
    subprocess.run(["sqlite3", db, "CREATE TABLE t (name VARCHAR(10));"
                    "INSERT INTO t VALUES ('apple'), ('pear');"], check=True)
    with open(os.path.join(tmp, "odbcinst.ini"), "w") as f:
        f.write("[SQLite3]\nDriver=%s\n" % sqlite_driver())
    with open(os.path.join(tmp, "odbc.ini"), "w") as f:
        f.write("[tarnixsite]\nDriver=SQLite3\nDatabase=%s\n" % db)
    env = {k: v for k, v in os.environ.items() if k.endswith("SAN_OPTIONS")}
    env.update(PATH="/usr/bin:/bin", ODBCSYSINI=tmp, ODBCINI=os.path.join(tmp, "odbc.ini"))
    return env


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


def check_pages(root, tmp, env):
    tarnix = os.path.join(root, "usr/bin/tarnix")
    check(os.access(tarnix, os.X_OK), "no usr/bin/tarnix in the package")
    site = os.path.join(tmp, "site")
    write(os.path.join(site, "tarnix.ini"), "datasource=tarnixsite message=F\n")
    query = "<dbquery>select name from t order by name<dbrow>[<dbf name>]</db>"
    write(os.path.join(site, "page.tnx"), query + "\n")
    write(os.path.join(site, "form.tnx"), query + "<? ff.who>\n")
    r = run([tarnix, "page.tnx"], cwd=site, env=env)
    check(r.returncode == 0 and r.stdout == "[apple][pear]\n",
          "command-line run: %d %r %r" % (r.returncode, r.stdout, r.stderr))
    cgi = dict(env, REQUEST_METHOD="GET", QUERY_STRING="who=visitor")
    r = run([tarnix, os.path.join(site, "form.tnx")], cwd=site, env=cgi)
    check(r.returncode == 0 and
          r.stdout == "Content-type: text/html\n\n[apple][pear]visitor\n",
          "CGI run: %d %r %r" % (r.returncode, r.stdout, r.stderr))


def check_mail(deb, root, tmp, env):
    ctrl = os.path.join(tmp, "control")
    subprocess.run(["dpkg-deb", "-e", deb, ctrl], check=True)
    with open(os.path.join(ctrl, "conffiles")) as f:
        check("/etc/tarnix/registry.ini" in f.read().split(), "registry file is no conffile")
    with open(os.path.join(root, "etc/tarnix/registry.ini")) as f:
        registry = f.read()
    lines = registry.splitlines()
    check(REGISTRY_SECTION in lines and "CMC=1" in lines, "registry file:\n" + registry)
    names = [l.split("=", 1)[1] for l in lines if l.startswith("CMCDLLNAME32=")]
    check(len(names) == 1 and os.path.isabs(names[0]), "registry file:\n" + registry)
    library = names[0]
    check(os.path.exists(root + library), "the registry names %s, not in the package" % library)
    # The unpacked library stands where the registry says, under the root.
    local = os.path.join(tmp, "registry.ini")
    write(local, registry.replace(library, root + library))
    site = os.path.join(tmp, "site")
    write(os.path.join(site, "mail.tnx"),
          '<mail to="visitor@example.org" subject="hello">sent from the package</mail>done\n')
    out = os.path.join(tmp, "mail.txt")
    menv = dict(env, TARNIX_REGISTRY=local, TARNIX_SENDMAIL="cat > '%s'" % out)
    r = run([os.path.join(root, "usr/bin/tarnix"), "mail.tnx"], cwd=site, env=menv)
    check(r.returncode == 0 and r.stdout.endswith("done\n"),
          "mail page: %d %r %r" % (r.returncode, r.stdout, r.stderr))
    with open(out) as f:
        message = f.read()
    check("visitor@example.org" in message and "sent from the package" in message,
          "mail sent:\n" + message)


def check_odbc_setup(root, tmp, env):
    setup = os.path.join(root, "usr/bin/tnxodbc-setup")
    check(os.access(setup, os.X_OK), "no usr/bin/tnxodbc-setup in the package")
    # The setup program must find the unpacked library by itself, as it
    # finds the installed one.
    sysini = os.path.join(tmp, "setup-odbc")
    mdb = (glob.glob("/usr/lib/*/odbc/libmdbodbc.so") or ["libmdbodbc.so"])[0]
    write(os.path.join(sysini, "odbcinst.ini"),
          "[MDB Tools]\nDriver=%s\nFileExtns=*.mdb,*.accdb\n" % mdb)
    write(os.path.join(sysini, "odbc.ini"), "")
    write(os.path.join(sysini, "user.ini"), "")
    senv = dict(env, ODBCSYSINI=sysini, ODBCINI=os.path.join(sysini, "user.ini"))
    r = run([setup, "123", os.path.join(tmp, "site.mdb")], env=senv)
    check(r.returncode == 0 and r.stdout.split()[-1:] == ["0"],
          "tnxodbc-setup: %d %r %r" % (r.returncode, r.stdout, r.stderr))
    with open(os.path.join(sysini, "odbc.ini")) as f:
        check("[tarnix1.23]" in f.read(), "no data source tarnix1.23 registered")


def check_install_prefix(build, tmp):
    """cmake --install under another prefix: the registry file names the
    mail library where that install put it."""
    dest = os.path.join(tmp, "dest")
    prefix = "/opt/tarnix-test"
    r = run(["cmake", "--install", build, "--prefix", prefix], env=dict(os.environ, DESTDIR=dest))
    check(r.returncode == 0, "cmake --install failed:\n" + r.stdout + r.stderr)
    check(os.access(dest + prefix + "/bin/tarnix", os.X_OK), "no bin/tarnix under the prefix")
    with open(os.path.join(dest, "etc/tarnix/registry.ini")) as f:
        lines = f.read().splitlines()
    names = [l.split("=", 1)[1] for l in lines if l.startswith("CMCDLLNAME32=")]
    check(len(names) == 1 and names[0].startswith(prefix + "/") and
          os.path.exists(dest + names[0]), "registry file after the install: %s" % lines)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True, help="the configured and built tree")
    ap.add_argument("--mail", type=int, default=0)
    ap.add_argument("--odbc-setup", type=int, default=0)
    args = ap.parse_args()
    tmp = tempfile.mkdtemp(prefix="tnxpackage.")
    try:
        deb = build_package(os.path.abspath(args.build), os.path.join(tmp, "package"))
        check_control(deb)
        root = os.path.join(tmp, "root")
        subprocess.run(["dpkg-deb", "-x", deb, root], check=True)
        check_man_pages(root)
        env = odbc_files(tmp)
        check_pages(root, tmp, env)
        if args.mail:
            check_mail(deb, root, tmp, env)
        if args.odbc_setup:
            check_odbc_setup(root, tmp, env)
        if args.mail:
            check_install_prefix(os.path.abspath(args.build), tmp)
    except Failure as e:
        print("FAIL", e)
        print("(scratch directory %s)" % tmp)
        return 1
    shutil.rmtree(tmp)
    print("package: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
