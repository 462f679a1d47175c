#!/usr/bin/env python3
"""Runs page cases against the real tarnix binary.

A cases file holds many cases. Each case starts with a line "=== name" and is
made of sections, each starting with a line "--- kind [argument] [noeol]":

  --- file NAME      a file written into the case's fresh directory (a page,
                     an include, a tarnix.ini); NAME may contain subdirectories
  --- file NAME python   the same, its text the value of the Python
                     expression in the section (for large generated pages)
  --- args           the command-line words (split on blanks); default page.tnx
  --- env            NAME=VALUE lines added to a clean environment
  --- env python     the same, its text the value of a Python expression
  --- stdin python   standard input, the value of a Python expression
  --- stdin          standard input
  --- sql [DB]       SQL run on the case's database before the run (with DB,
                     only when the case runs on that database)
  --- stdout         the exact standard output expected
  --- contains       lines that must each occur in standard output
  --- absent         lines that must not occur in standard output
  --- stderr         lines that must each occur in standard error
  --- after FILE     lines that must each occur in FILE once the run ended
                     (FILE relative to the case directory; may use a glob)
  --- gone GLOB      no file may match GLOB (relative to the case directory)
                     once the run ended
  --- status N       expected exit status (default 0; -1 reads as 255)
  --- timeout S      the run must end within S seconds (default 60)
  --- linear N       the case's cost must grow linearly with its size n: it
                     runs with n = N/8 (timed, not checked), then with n = N
                     (checked as usual), and the second run may take at most
                     16 times the processor time of the first (8 when linear,
                     64 when quadratic). The python sections see n. Processor
                     time, not wall time, and a ratio of two runs of the same
                     build, so that neither load nor a slow build can fail it
  --- after-sql      a query run with the database's own client (sqlite3 or
                     psql) after the run, then a line "==>", then the exact
                     lines it must print (columns separated by "|")
  --- only DB        run the case on that database only (sqlite or postgres)
  --- noini          the case directory gets no tarnix.ini
  --- program NAME   the binary is copied into the case directory as NAME and
                     run from there (as ./NAME)
  --- mkdir NAME     an empty directory
  --- fifo NAME      a named pipe
  --- closedout      standard output is a pipe whose reader has gone before
                     the run starts (as when a web client disconnects)
  --- chmod MODE NAME  the mode (octal) of a file or directory; the three
                     run in the order given, after the files are written
  --- then           the sections after it describe a further run in the same
                     directory, after the one before (a later request); it
                     starts with the args and env of the run before
  --- mtime NAME S   sets the last-write time of NAME to S seconds from now
                     (negative: in the past) before the run

A section's text is the lines up to the next section or case (blank lines
before a case header excepted); it ends with a newline unless the header says
noeol. In every text, {tmp} stands for the
case's directory, {tmpw} for the same in backslash form and {sqlitedriver}
for the SQLite ODBC driver library. Lines before the
first case are a comment. Unless the case writes its own tarnix.ini, the
directory gets one naming the data source "tarnixtest", a SQLite database in
the case's directory registered through ODBCSYSINI/ODBCINI files of the case.
With --postgres PORT the data source "tarnixtest" is instead a fresh database
on the PostgreSQL server at 127.0.0.1:PORT (user tarnix), one per case.

With --fastcgi the cases run through the persistent mode instead: one
long-running tarnix per cases file (a fresh one only where a case sets other
process variables, or the one before ended), each run one FastCGI request
whose SCRIPT_FILENAME is the page argument in the case's directory, whose
parameters are the case's CGI variables and whose body is its standard input.
Only the page output is checked (no exit status, no standard error); cases
that are no request (options, no page argument, a page without a page
extension, a program of their own, a closed output) are skipped. The ODBC
files of each case are copied into the directory that the process's
ODBCSYSINI and ODBCINI name before its runs.
"""
import argparse
import glob
import os
import re
import resource
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fastcgiclient  # noqa: E402

# Variables a web server sends with each request; the others belong to the
# process that answers them.
CGI_VARIABLE = re.compile(r"(REQUEST_METHOD|QUERY_STRING|CONTENT_LENGTH|CONTENT_TYPE|"
                          r"GATEWAY_INTERFACE|PATH_INFO|PATH_TRANSLATED|REQUEST_URI|"
                          r"DOCUMENT_ROOT|AUTH_TYPE|REMOTE_\w+|SERVER_\w+|SCRIPT_\w+|HTTP_\w+|"
                          r"REDIRECT_\w+)$")
PAGE_EXTENSIONS = (".tnx", ".dbh", ".tarnix")

SQLITE_DRIVERS = [
    "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so",
    "/usr/lib/aarch64-linux-gnu/odbc/libsqlite3odbc.so",
    "/usr/lib/odbc/libsqlite3odbc.so",
]


def sqlite_driver():
    for path in SQLITE_DRIVERS:
        if os.path.exists(path):
            return path
    return "libsqlite3odbc.so"


class Generated:
    """The text of a python section: an expression, evaluated for each run
    with n the run's size (see --- linear; None otherwise)."""

    def __init__(self, source):
        self.source = source

    def text(self, n):
        return eval(self.source, {"n": n})


def text_of(x, n):
    return x.text(n) if isinstance(x, Generated) else x


class Case:
    def __init__(self, name, line):
        self.name = name
        self.line = line
        self.files = []  # (name, text)
        self.args = None
        self.env = {}
        self.stdin = ""
        self.sql = ""
        self.stdout = None
        self.contains = []
        self.absent = []
        self.stderr = []
        self.after = []  # (file, lines)
        self.gone = []  # globs that must match nothing after the run
        self.status = 0
        self.noini = False
        self.timeout = 60
        self.linear = None  # the size N of a --- linear case
        self.env_generated = []  # env python sections, evaluated for each run
        self.sql_only = {}  # database -> SQL run only there
        self.after_sql = []  # (query, expected lines)
        self.only = None
        self.program = None
        self.closed_out = False
        self.nodes = []  # (kind, name, mode): mkdir, fifo, chmod
        self.mtimes = []  # (file, seconds from now)
        self.steps = [self]  # the runs of the case, in order (on the first run)

    def environment(self, n=None):
        """The env sections of the run of size n, as a dict (not substituted)."""
        env = dict(self.env)
        for generated in self.env_generated:
            env.update(env_lines(generated.text(n)))
        return env


def parse_cases(path):
    cases = []
    case = None  # the run that sections describe
    section = None  # (kind, argument, noeol, lines)

    def finish_section():
        nonlocal section
        if section is None:
            return
        kind, arg, noeol, lines = section[:4]
        section_python = len(section) > 4 and section[4]
        text = "".join(lines)
        if noeol and text.endswith("\n"):
            text = text[:-1]
        if kind == "file":
            case.files.append((arg, Generated(text) if section_python else text))
        elif kind == "args":
            case.args = text.split()
        elif kind == "env":
            if section_python:
                case.env_generated.append(Generated(text))
            else:
                case.env.update(env_lines(text))
        elif kind == "stdin":
            case.stdin = Generated(text) if section_python else text
        elif kind == "sql":
            if arg:
                case.sql_only[arg] = case.sql_only.get(arg, "") + text
            else:
                case.sql += text
        elif kind == "after-sql":
            query, _, expected = text.partition("==>\n")
            case.after_sql.append((query, expected.splitlines()))
        elif kind == "stdout":
            case.stdout = text
        elif kind == "contains":
            case.contains += [l for l in text.splitlines() if l]
        elif kind == "absent":
            case.absent += [l for l in text.splitlines() if l]
        elif kind == "stderr":
            case.stderr += [l for l in text.splitlines() if l]
        elif kind == "after":
            case.after.append((arg, [l for l in text.splitlines() if l]))
        else:
            raise SystemExit(f"{path}: unknown section {kind!r} in case {case.name!r}")
        section = None

    with open(path, encoding="latin-1", newline="") as f:
        for number, line in enumerate(f, 1):
            if line.startswith("=== "):
                # Blank lines before a case header separate cases.
                while section is not None and section[3] and section[3][-1] in ("\n", "\r\n"):
                    section[3].pop()
                finish_section()
                case = Case(line[4:].strip(), number)
                cases.append(case)
                continue
            if line.startswith("--- ") and case is not None:
                finish_section()
                words = line[4:].split()
                kind = words[0]
                rest = words[1:]
                noeol = "noeol" in rest
                rest = [w for w in rest if w != "noeol"]
                if kind == "status":
                    case.status = int(rest[0])
                    continue
                if kind == "timeout":
                    case.timeout = float(rest[0])
                    continue
                if kind == "linear":
                    case.linear = int(rest[0])
                    continue
                if kind == "only":
                    case.only = rest[0]
                    continue
                if kind == "noini":
                    case.noini = True
                    continue
                if kind == "program":
                    case.program = rest[0]
                    continue
                if kind == "closedout":
                    case.closed_out = True
                    continue
                if kind == "gone":
                    case.gone.append(rest[0])
                    continue
                if kind in ("mkdir", "fifo"):
                    case.nodes.append((kind, rest[0], None))
                    continue
                if kind == "chmod":
                    case.nodes.append((kind, rest[1], int(rest[0], 8)))
                    continue
                if kind == "mtime":
                    case.mtimes.append((rest[0], float(rest[1])))
                    continue
                if kind == "then":
                    step = Case(case.name, number)
                    step.args = case.args
                    step.env = dict(case.env)
                    step.env_generated = list(case.env_generated)
                    step.program = case.program
                    cases[-1].steps.append(step)
                    case = step
                    continue
                python = "python" in rest
                rest = [w for w in rest if w != "python"]
                section = (kind, rest[0] if rest else None, noeol, [], python)
                continue
            if section is not None:
                section[3].append(line)
    finish_section()
    return cases


def env_lines(text):
    """The NAME=VALUE lines of an env section, as a dict."""
    env = {}
    for ln in text.splitlines():
        if ln.strip():
            k, _, v = ln.partition("=")
            env[k] = v
    return env


PG_DRIVERS = [
    "/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so",
    "/usr/lib/aarch64-linux-gnu/odbc/psqlodbcw.so",
]


def pg_driver():
    for path in PG_DRIVERS:
        if os.path.exists(path):
            return path
    return "psqlodbcw.so"


class SqliteDb:
    name = "sqlite"

    def __init__(self, d):
        self.path = os.path.join(d, "test.db")
        with open(os.path.join(d, "odbcinst.ini"), "w") as f:
            f.write(f"[SQLite3]\nDescription=SQLite 3\nDriver={sqlite_driver()}\n")
        with open(os.path.join(d, "odbc.ini"), "w") as f:
            f.write(f"[tarnixtest]\nDriver=SQLite3\nDatabase={self.path}\n")
        sqlite3.connect(self.path).close()

    def run_sql(self, sql):
        con = sqlite3.connect(self.path)
        con.executescript(sql)
        con.commit()
        con.close()

    def query(self, sql):
        p = subprocess.run(["sqlite3", self.path], input=sql, capture_output=True, text=True)
        return p.stdout + p.stderr

    def drop(self):
        pass


class PostgresDb:
    name = "postgres"
    counter = 0

    def __init__(self, d, port, reused=False):
        self.port = str(port)
        PostgresDb.counter += 1
        self.reused = reused
        if reused:
            # One name for all cases: a long-running process may keep what
            # it read of the data source, so the source must stay the same.
            self.db = f"fastcgi_{os.getpid()}"
            self.psql(["-d", "postgres", "-c", f"DROP DATABASE IF EXISTS {self.db} WITH (FORCE)"])
        else:
            self.db = f"case_{os.getpid()}_{PostgresDb.counter}"
        self.psql(["-d", "postgres", "-c", f"CREATE DATABASE {self.db}"])
        with open(os.path.join(d, "odbcinst.ini"), "w") as f:
            f.write(f"[PostgreSQL]\nDescription=PostgreSQL\nDriver={pg_driver()}\n")
        with open(os.path.join(d, "odbc.ini"), "w") as f:
            f.write(f"[tarnixtest]\nDriver=PostgreSQL\nServername=127.0.0.1\nPort={self.port}\n"
                    f"Database={self.db}\nUsername=tarnix\n")

    def psql(self, args, sql=None):
        return subprocess.run(["psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", "127.0.0.1",
                               "-p", self.port, "-U", "tarnix"] + args,
                              input=sql, capture_output=True, text=True)

    def run_sql(self, sql):
        p = self.psql(["-d", self.db], sql)
        if p.returncode != 0:
            raise SystemExit("psql failed: " + p.stderr)

    def query(self, sql):
        p = self.psql(["-d", self.db, "-A", "-t"], sql)
        return p.stdout + p.stderr

    def drop(self):
        self.psql(["-d", "postgres", "-c", f"DROP DATABASE IF EXISTS {self.db} WITH (FORCE)"])


class FastCgiRuns:
    """The persistent process of a cases file and the requests sent to it."""

    def __init__(self, tarnix):
        self.tarnix = tarnix
        self.server = None
        self.process_env = None
        self.odbc_dir = tempfile.mkdtemp(prefix="tnxfcgi-odbc.")
        self.copies = 0

    @staticmethod
    def applicable(case):
        for step in case.steps:
            args = step.args if step.args is not None else ["page.tnx"]
            # The page of a request runs in its directory under its file name.
            if len(args) != 1 or args[0].startswith("-") or "/" in args[0] or step.program \
                    or step.closed_out:
                return False
            if not args[0].lower().endswith(PAGE_EXTENSIONS):
                return False
        return True

    def server_for(self, key, env):
        if self.server is not None and (self.process_env != key or not self.server.alive()):
            self.stop()
        if self.server is None:
            self.log = open(os.path.join(self.odbc_dir, "stderr"), "w+")
            self.server = fastcgiclient.FastCgiServer([self.tarnix], env, self.log)
            self.process_env = key
        return self.server

    def cpu(self):
        """The processor time the process has taken, in seconds (the
        scheduler's count in nanoseconds: clock ticks are too coarse)."""
        with open(f"/proc/{self.server.pid}/schedstat") as f:
            return int(f.read().split()[0]) / 1e9

    def run(self, d, env, args, stdin, timeout):
        """One request; returns its output, the failures and the processor
        time it took (None when it failed)."""
        # unixODBC keeps what it read of a file until its last-write time
        # changes, which may be within the second: each copy gets a time of
        # its own.
        self.copies += 1
        for name in ("odbc.ini", "odbcinst.ini"):
            if os.path.exists(os.path.join(d, name)):
                copy = os.path.join(self.odbc_dir, name)
                shutil.copy(os.path.join(d, name), copy)
                os.utime(copy, (self.copies, self.copies))
        params = {k: v for k, v in env.items() if CGI_VARIABLE.match(k)}
        process_env = {k: v for k, v in env.items() if not CGI_VARIABLE.match(k)}
        process_env.update(ODBCSYSINI=self.odbc_dir, HOME=self.odbc_dir)
        if process_env.get("ODBCINI") == os.path.join(d, "odbc.ini"):
            process_env["ODBCINI"] = os.path.join(self.odbc_dir, "odbc.ini")
        params["SCRIPT_FILENAME"] = os.path.join(d, args[0])
        # The driver manager reads its own settings (tracing among them) once
        # per process: a case with settings of its own gets a process of its own.
        drivers = os.path.join(d, "odbcinst.ini")
        with open(drivers) if os.path.exists(drivers) else open(os.devnull) as f:
            key = dict(process_env, odbcinst=f.read())
        server = self.server_for(key, process_env)
        try:
            before = self.cpu()
            out, _ = server.request(params, stdin, timeout)
            cpu = self.cpu() - before
        except (OSError, fastcgiclient.ServerGone) as e:  # a time-out among them
            log = self.stop()
            return "", [f"no answer to the request: {e}\n--- the process wrote\n{log}"], None
        return out.decode("latin-1"), [], cpu

    def stop(self):
        """Ends the process; returns what it wrote on standard error."""
        if self.server is None:
            return ""
        self.server.stop()
        self.server = None
        self.log.seek(0)
        text = self.log.read()
        self.log.close()
        return text


FASTCGI = None  # the FastCgiRuns of the file being run, with --fastcgi


def run_case(tarnix, case, keep, pg_port):
    d = tempfile.mkdtemp(prefix="tnxcase.")
    tmpw = d.replace("/", "\\")

    def sub(text):
        return (text.replace("{tmpw}", tmpw).replace("{tmp}", d)
                .replace("{sqlitedriver}", sqlite_driver()))

    db = PostgresDb(d, pg_port, FASTCGI is not None) if pg_port else SqliteDb(d)
    try:
        return run_in(tarnix, case, keep, d, db, sub)
    finally:
        db.drop()


def run_in(tarnix, case, keep, d, db, sub):
    names = [n for n, _ in case.files]
    if "tarnix.ini" not in names and not case.noini:
        with open(os.path.join(d, "tarnix.ini"), "w") as f:
            f.write("datasource=tarnixtest\n")
    failures = []
    out = err = ""
    steps = [] if case.linear else case.steps
    if case.linear:
        out, err, failures = check_linear(tarnix, case, d, db, sub)
    for number, step in enumerate(steps, 1):
        out, err, found, _ = run_step(tarnix, step, d, db, sub, number == 1)
        if len(case.steps) > 1:
            found = [f"run {number}: {f}" for f in found]
        failures += found
        if found:
            break
    if failures and ("standard output differs" not in "".join(failures)):
        failures.append("--- standard output was\n" + out)
    if failures and err:
        failures.append("--- standard error was\n" + err)
    if failures:
        failures.append(f"(case directory {d})")
    elif not keep:
        shutil.rmtree(d, ignore_errors=True)
    return failures


# A linear case may take this many times the processor time at N as at
# N/LINEAR_STEP, plus the clock's granularity.
LINEAR_STEP = 8
LINEAR_RATIO = 16
LINEAR_SLACK = 0.02


def check_linear(tarnix, case, d, db, sub):
    """Runs a linear case: at N/LINEAR_STEP for its time, then at N with the case's
    checks. A second pair of runs decides when the first took too long, as a
    neighbour may have slowed one of them. Returns the output, the errors and
    the failures of the last run."""
    assert len(case.steps) == 1, "--- linear cases have one run"
    n = case.linear
    first = True
    for attempt in (1, 2):
        # The smaller run is timed, not checked: what the page shows may
        # depend on n.
        _, err, found, small = run_step(tarnix, case, d, db, sub, first, n // LINEAR_STEP)
        first = False
        if small is None:
            return "", err, [f"with n = {n // LINEAR_STEP}: {f}" for f in found]
        out, err, found, large = run_step(tarnix, case, d, db, sub, False, n)
        if found or large <= LINEAR_RATIO * small + LINEAR_SLACK:
            return out, err, found
    return out, err, [f"not linear: {large:.2f} s of processor time with n = {n}, "
                      f"{small:.2f} s with n = {n // LINEAR_STEP} (at most {LINEAR_RATIO} times as "
                      f"much allowed)"]


def child_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def run_step(tarnix, case, d, db, sub, first, n=None):
    """One run of the binary, of size n for a linear case; returns its output,
    its errors, the failures and the processor time it took."""
    for name, text in case.files:
        p = os.path.join(d, name)
        os.makedirs(os.path.dirname(p), exist_ok=True)
        with open(p, "w", encoding="latin-1", newline="") as f:
            f.write(sub(text_of(text, n)))
    for kind, name, mode in case.nodes:
        p = os.path.join(d, name)
        if kind == "mkdir":
            os.makedirs(p, exist_ok=True)
        elif kind == "fifo":
            os.mkfifo(p)
        else:
            os.chmod(p, mode)
    if first:
        sql = case.sql + case.sql_only.get(db.name, "")
        if sql:
            db.run_sql(sub(sql))
    for name, seconds in case.mtimes:
        when = time.time() + seconds
        os.utime(os.path.join(d, sub(name)), (when, when))

    env = {
        "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
        "ODBCSYSINI": d,
        "ODBCINI": os.path.join(d, "odbc.ini"),
        "TZ": "UTC",
        "LANG": "C",
        "HOME": d,
    }
    for k in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
        if k in os.environ:
            env[k] = os.environ[k]
    for k, v in case.environment(n).items():
        env[k] = sub(v)
    args = [sub(a) for a in (case.args if case.args is not None else ["page.tnx"])]
    program = tarnix
    if case.program:
        program = os.path.join(d, case.program)
        os.makedirs(os.path.dirname(program), exist_ok=True)
        shutil.copy(tarnix, program)
        program = "./" + case.program
    out_pipe = None
    if case.closed_out:
        reader, out_pipe = os.pipe()
        os.close(reader)
    stdin = sub(text_of(case.stdin, n)).encode("latin-1")
    if FASTCGI is not None:
        out, found, cpu = FASTCGI.run(d, env, args, stdin, case.timeout)
        return out, "", found + check_output(case, d, db, sub, out), cpu
    cpu_before = child_cpu()
    try:
        if out_pipe is None:
            proc = subprocess.run([program] + args, cwd=d, env=env, input=stdin,
                                  capture_output=True, timeout=case.timeout)
        else:
            proc = subprocess.run([program] + args, cwd=d, env=env, input=stdin,
                                  stdout=out_pipe, stderr=subprocess.PIPE, timeout=case.timeout)
            proc.stdout = b""
    except subprocess.TimeoutExpired:
        return "", "", [f"did not end within {case.timeout:g} seconds"], None
    finally:
        if out_pipe is not None:
            os.close(out_pipe)
    cpu = child_cpu() - cpu_before
    out = proc.stdout.decode("latin-1")
    err = proc.stderr.decode("latin-1")
    failures = []
    status = proc.returncode & 0xff
    if status != case.status & 0xff:
        failures.append(f"exit status {status}, expected {case.status & 0xff}")
    for frag in case.stderr:
        if sub(frag) not in err:
            failures.append(f"missing in standard error: {sub(frag)!r}")
    return out, err, failures + check_output(case, d, db, sub, out), cpu


def check_output(case, d, db, sub, out):
    """The checks of a run's page output, its files and its database."""
    failures = []
    if case.stdout is not None and out != sub(case.stdout):
        failures.append("standard output differs:\n--- expected\n" + sub(case.stdout) +
                        "\n--- got\n" + out)
    for frag in case.contains:
        if sub(frag) not in out:
            failures.append(f"missing in standard output: {sub(frag)!r}")
    for frag in case.absent:
        if sub(frag) in out:
            failures.append(f"present in standard output: {sub(frag)!r}")
    for pattern, lines in case.after:
        found = glob.glob(os.path.join(d, sub(pattern)))
        if not found:
            failures.append(f"no file {pattern!r} after the run")
            continue
        with open(found[0], encoding="latin-1") as f:
            text = f.read()
        for frag in lines:
            if sub(frag) not in text:
                failures.append(f"missing in {pattern}: {sub(frag)!r}")
    for pattern in case.gone:
        for left in glob.glob(os.path.join(d, sub(pattern))):
            failures.append(f"{os.path.relpath(left, d)} is still there after the run")
    for query, expected in case.after_sql:
        got = db.query(sub(query)).splitlines()
        if got != [sub(l) for l in expected]:
            failures.append(f"after-sql {query.strip()!r}: expected {expected!r}, got {got!r}")
    return failures


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--tarnix", required=True)
    ap.add_argument("--keep", action="store_true", help="keep case directories")
    ap.add_argument("-k", dest="only", help="run only cases whose name contains this")
    ap.add_argument("--postgres", type=int, metavar="PORT",
                    help="run on the PostgreSQL server at this port")
    ap.add_argument("--postgres-dir", metavar="DIR",
                    help="run on the server started by scripts/postgres in DIR")
    ap.add_argument("--fastcgi", action="store_true",
                    help="send each run as a FastCGI request to a long-running tarnix")
    ap.add_argument("files", nargs="+")
    a = ap.parse_args()
    global FASTCGI
    tarnix = os.path.abspath(a.tarnix)
    if a.postgres_dir:
        with open(os.path.join(a.postgres_dir, "port")) as f:
            a.postgres = int(f.read())
    failed = 0
    total = 0
    skipped = 0
    for path in a.files:
        if a.fastcgi:
            if FASTCGI is not None:
                FASTCGI.stop()
            FASTCGI = FastCgiRuns(tarnix)
        for case in parse_cases(path):
            if a.only and a.only not in case.name:
                continue
            dbname = "postgres" if a.postgres else "sqlite"
            if case.only and case.only != dbname:
                continue
            if a.fastcgi and not FastCgiRuns.applicable(case):
                skipped += 1
                continue
            total += 1
            failures = run_case(tarnix, case, a.keep, a.postgres)
            if failures:
                failed += 1
                print(f"FAIL {os.path.basename(path)}:{case.line}: {case.name}")
                for f in failures:
                    print("    " + f.replace("\n", "\n    "))
    if FASTCGI is not None:
        FASTCGI.stop()
    note = f" ({skipped} skipped: no request)" if skipped else ""
    print(f"{total - failed} of {total} cases passed{note}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
