#!/usr/bin/env python3
"""Runs tnxodbc-setup against unixODBC with files of its own.

Every case writes a driver list (odbcinst.ini) into a fresh directory named
by ODBCSYSINI, with empty system (odbc.ini) and user (ODBCINI) data source
files, runs the real program, and reads what unixODBC wrote. The machine's
own /etc is never read or written.

  installer_test.py --setup build/tnxodbc-setup --setup-library build/libtnxtestsetup.so
"""
import argparse
import glob
import os
import subprocess
import sys
import tempfile
import unittest

SETUP = None
SETUP_LIBRARY = None

# Debian's mdbtools driver installs no driver entry; the cases write one.
MDB_LIBRARY = (glob.glob("/usr/lib/*/odbc/libmdbodbc.so") or ["libmdbodbc.so"])[0]
MDB_TOOLS = f"""[MDB Tools]
Description=MDB Tools
Driver={MDB_LIBRARY}
FileExtns=*.mdb,*.accdb
"""
# Debian's SQLite entry: its Setup library exports no ConfigDSN.
SQLITE = """[SQLite3]
Description=SQLite3 ODBC Driver
Driver=libsqlite3odbc.so
Setup=libsqlite3odbc.so
"""


def sections(text):
    """The [section] key=value blocks of an ini text, in order."""
    out = []
    for line in text.splitlines():
        line = line.strip()
        if line.startswith("["):
            out.append((line[1:-1], {}))
        elif "=" in line and out:
            key, value = line.split("=", 1)
            out[-1][1][key.strip()] = value.strip()
    return out


class Odbc:
    """A private unixODBC configuration: a driver list and two data source files."""

    def __init__(self, case, drivers, system="", user=""):
        self.dir = tempfile.TemporaryDirectory(prefix="tnxodbc-")
        case.addCleanup(self.dir.cleanup)
        self.path = self.dir.name
        self.write("odbcinst.ini", drivers)
        self.write("odbc.ini", system)
        self.write("user.ini", user)

    def write(self, name, text):
        with open(os.path.join(self.path, name), "w") as f:
            f.write(text)

    def read(self, name):
        with open(os.path.join(self.path, name), "rb") as f:
            return f.read()

    def files(self):
        return {name: self.read(name) for name in ("odbcinst.ini", "odbc.ini", "user.ini")}

    def run(self, *args):
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.path,
               "ODBCSYSINI": self.path, "ODBCINI": os.path.join(self.path, "user.ini")}
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS"):
            if name in os.environ:
                env[name] = os.environ[name]
        return subprocess.run([SETUP, *[str(a) for a in args]], env=env, capture_output=True,
                              text=True, timeout=30)

    def sources(self, name="odbc.ini"):
        return sections(self.read(name).decode())

    def source(self, dsn):
        """The one system data source called dsn in any letter case."""
        found = [keys for section, keys in self.sources() if section.lower() == dsn.lower()]
        assert len(found) == 1, f"{len(found)} entries for {dsn}: {self.read('odbc.ini')!r}"
        return found[0]


class InstallerCase(unittest.TestCase):
    def install(self, odbc, *args, result, status=None):
        """Runs the program; checks the result is the last word and the exit status."""
        run = odbc.run(*args)
        words = run.stdout.split()
        self.assertTrue(words, f"no output; stderr: {run.stderr}")
        self.assertEqual(words[-1], str(result), run.stdout + run.stderr)
        self.assertGreaterEqual(len(run.stdout.strip().splitlines()), 2, run.stdout)
        self.assertEqual(run.returncode, status if status is not None else
                         (0 if result in (0, 3) else 1))
        return run

    def assertUnchanged(self, odbc, before):
        self.assertEqual(odbc.files(), before)


class RegisterTest(InstallerCase):
    def test_access_driver_gets_the_system_data_source(self):
        odbc = Odbc(self, SQLITE + MDB_TOOLS)
        self.install(odbc, 123, r"C:\data\sample.mdb", result=0)
        self.assertEqual(odbc.sources(), [("tarnix1.23", {
            "Driver": "MDB Tools", "DBQ": r"C:\data\sample.mdb", "UID": "tarnix",
            "PWD": "vukmer"})])
        self.assertEqual(odbc.read("user.ini"), b"")

    def test_names_from_the_version(self):
        for version, name in [(130, "tarnix1.3"), (-130, "tarnixisapi1.3"),
                              (-123, "tarnixisapi1.23"), (100, "tarnix1.0"),
                              (1, "tarnix0.01"), (105, "tarnix1.05"),
                              (0, "tarnixisapi0.0"), (2147483647, "tarnix21474836.47"),
                              (-2147483648, "tarnixisapi21474836.48")]:
            with self.subTest(version=version):
                odbc = Odbc(self, MDB_TOOLS)
                self.install(odbc, version, "/srv/shop.mdb", result=0)
                self.assertEqual([s for s, _ in odbc.sources()], [name])

    def test_second_call_replaces_the_first(self):
        odbc = Odbc(self, MDB_TOOLS)
        self.install(odbc, 123, "/srv/old.mdb", result=0)
        self.install(odbc, 123, "/srv/new.mdb", result=3)
        self.assertEqual(odbc.source("tarnix1.23")["DBQ"], "/srv/new.mdb")

    def test_existing_name_in_other_letter_case_is_the_same(self):
        odbc = Odbc(self, MDB_TOOLS, system="[TARNIX1.23]\nDriver=MDB Tools\nDBQ=/srv/old.mdb\n")
        self.install(odbc, 123, "/srv/new.mdb", result=3)
        self.assertEqual(odbc.source("tarnix1.23")["DBQ"], "/srv/new.mdb")

    def test_user_data_source_of_the_name_is_not_removed(self):
        # The removal only takes system data sources out; the user's entry
        # stays, so the result says it could not be removed.
        user = "[tarnix1.23]\nDriver=MDB Tools\nDBQ=/home/old.mdb\n"
        odbc = Odbc(self, MDB_TOOLS, user=user)
        self.install(odbc, 123, "/srv/new.mdb", result=0)
        self.assertEqual(odbc.read("user.ini").decode(), user)
        self.assertEqual(odbc.source("tarnix1.23")["DBQ"], "/srv/new.mdb")

    def test_password_argument(self):
        odbc = Odbc(self, MDB_TOOLS)
        run = self.install(odbc, 123, "/srv/shop.mdb", "s3cret pass", result=0)
        self.assertEqual(odbc.source("tarnix1.23")["PWD"], "s3cret pass")
        self.assertNotIn("s3cret", run.stdout + run.stderr)


class DriverSearchTest(InstallerCase):
    def test_without_an_access_driver_nothing_changes(self):
        drivers = SQLITE + "[Access 2007]\nDriver=/x.so\nFileExtns=*.accdb\nDescription=not *.mdb\n"
        odbc = Odbc(self, drivers, system="[tarnix1.23]\nDriver=Old\nDBQ=/srv/old.mdb\n",
                    user="[mine]\nDriver=SQLite3\n")
        before = odbc.files()
        self.install(odbc, 123, "/srv/shop.mdb", result=2)
        self.assertUnchanged(odbc, before)

    def test_first_driver_naming_mdb_files_in_any_case(self):
        too_long = "A" * 60
        drivers = (f"[{too_long}]\nDriver=/x.so\nFileExtns=*.mdb\n"
                   "[Split]\nDriver=/x.so\nFileExtns=*.accdb\nDescription=*.mdb\n"
                   "[Lower]\nDriver=/x.so\nfileextns=*.MdB\n" + MDB_TOOLS)
        odbc = Odbc(self, drivers)
        self.install(odbc, 123, "/srv/shop.mdb", result=0)
        # A name cut short by the driver list names no driver, and both words
        # must be in one attribute.
        self.assertEqual(odbc.source("tarnix1.23")["Driver"], "Lower")


class SetupLibraryTest(InstallerCase):
    def driver(self, setup, extra=""):
        return f"[Access]\nDriver={MDB_LIBRARY}\nFileExtns=*.mdb\n{setup}\n{extra}"

    def test_setup_library_carries_out_the_requests(self):
        odbc = Odbc(self, self.driver(f"Setup={SETUP_LIBRARY}"))
        self.install(odbc, 123, "/srv/shop.mdb", result=0)
        self.assertEqual(odbc.source("tarnix1.23"), {
            "Driver": "Access", "DBQ": "/srv/shop.mdb", "UID": "tarnix", "PWD": "vukmer",
            "ConfiguredBy": "testsetup"})
        self.install(odbc, 123, "/srv/new.mdb", result=3)
        self.assertEqual(odbc.source("tarnix1.23")["DBQ"], "/srv/new.mdb")

    def test_refusing_setup_library_gives_1(self):
        for system in ["", "[tarnix1.23]\nDriver=Access\nDBQ=/srv/old.mdb\n"]:
            with self.subTest(existing=bool(system)):
                odbc = Odbc(self, self.driver(f"Setup={SETUP_LIBRARY}", "Refuse=yes\n"),
                            system=system)
                before = odbc.files()
                self.install(odbc, 123, "/srv/shop.mdb", result=1)
                self.assertUnchanged(odbc, before)

    def test_which_setup_entry_is_used(self):
        for name, setup, by_library in [
                ("no Setup entry", "", False),
                ("library missing", "Setup=/nonexistent/libsetup.so", False),
                ("no ConfigDSN", "Setup=libsqlite3odbc.so", False),
                ("Setup64 first", f"Setup64={SETUP_LIBRARY}\nSetup=/nonexistent/libsetup.so",
                 True)]:
            with self.subTest(name):
                odbc = Odbc(self, self.driver(setup))
                self.install(odbc, 123, "/srv/shop.mdb", result=0)
                entry = odbc.source("tarnix1.23")
                self.assertEqual(entry["DBQ"], "/srv/shop.mdb")
                self.assertEqual("ConfiguredBy" in entry, by_library)


class RefusedInputTest(InstallerCase):
    def test_attributes_that_do_not_fit_change_nothing(self):
        # An entry has 200 bytes: key, "=", value and the terminating NUL.
        for name, args in [("path", ["/" + "p" * 195]),
                           ("password", ["/srv/shop.mdb", "w" * 196]),
                           ("line break", ["/srv/shop.mdb\n[evil]"])]:
            with self.subTest(name):
                odbc = Odbc(self, MDB_TOOLS, system="[tarnix1.23]\nDriver=MDB Tools\nDBQ=/old\n")
                before = odbc.files()
                self.install(odbc, 123, *args, result=1)
                self.assertUnchanged(odbc, before)

    def test_longest_attributes_that_fit(self):
        odbc = Odbc(self, MDB_TOOLS)
        path, password = "/" + "p" * 194, "w" * 195
        self.install(odbc, 123, path, password, result=0)
        entry = odbc.source("tarnix1.23")
        self.assertEqual((entry["DBQ"], entry["PWD"]), (path, password))

    def test_usage_errors(self):
        for args in [[], ["123"], ["1.23", "/a"], ["12x", "/a"], ["2147483648", "/a"],
                     ["123", "/a", "pw", "extra"]]:
            with self.subTest(args=args):
                odbc = Odbc(self, MDB_TOOLS)
                before = odbc.files()
                run = odbc.run(*args)
                self.assertEqual(run.returncode, 2)
                self.assertIn("usage: tnxodbc-setup VERSION DBPATH [PASSWORD]", run.stderr)
                self.assertUnchanged(odbc, before)


def main():
    global SETUP, SETUP_LIBRARY
    parser = argparse.ArgumentParser()
    parser.add_argument("--setup", required=True)
    parser.add_argument("--setup-library", required=True)
    args, rest = parser.parse_known_args()
    SETUP = os.path.abspath(args.setup)
    SETUP_LIBRARY = os.path.abspath(args.setup_library)
    unittest.main(argv=[sys.argv[0], *rest])


if __name__ == "__main__":
    main()
