#!/usr/bin/env python3
"""Runs the examples of the documentation against the real tarnix binary.

An example in a markdown file is a run of fenced code blocks that ends with an
output block. The words after the block's language say what a block is:

  ```tnx                 the page, written to page.tnx
  ```LANG file=NAME      a further file of the example (an include, a
                         tarnix.ini, a page under another name)
  ```sql setup           SQL run on the example's database before the run
  ```sh run              the command line, one line: NAME=VALUE words for the
                         environment, then "tarnix" and its arguments
                         (default: tarnix page.tnx); a path such as
                         cgi-bin/tarnix runs a copy of the program placed
                         there
  ```text stdin          standard input of the run
  ```LANG output         the exact standard output the run must print
  ```LANG output contains   lines that must each occur in the output
  status=N               (on the output block) the expected exit status
  noeol                  (on the output block) the output ends without a
                         line feed
  ```sql after           after an example's output block: a query run with
                         the database's own client (sqlite3, psql) once the
                         run has ended,
  ```text result         followed by the exact lines it prints (columns
                         separated by "|")
  ```LANG after=FILE     after an example's output block: lines that must
                         each occur in FILE (a glob, relative to the
                         example's directory) once the run has ended

Every ```tnx block must belong to an example, so no page in the
documentation goes unchecked. Other blocks (without these words) only
illustrate and are not run. Each example runs in a fresh directory through
tests/pagetest.py: its own SQLite data source "tarnixtest" (or PostgreSQL with
--postgres-dir) and, unless the example writes its own, a tarnix.ini of
"datasource=tarnixtest" and "message=F". With --cmc LIBRARY every example
also gets a registry file (TARNIX_REGISTRY) that names that mail library,
so that the mail tag works as on an installed system.
"""
import argparse
import os
import re
import shlex
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pagetest  # noqa: E402

DEFAULT_INI = "datasource=tarnixtest\nmessage=F\n"
FENCE = re.compile(r"^(`{3,})(.*)$")


class Example:
    def __init__(self, path, line):
        self.path = path
        self.line = line
        self.case = pagetest.Case(f"{os.path.basename(path)}:{line}", line)
        self.has_page = False
        self.expect_contains = False


def blocks(path):
    """Yields (line number, info words, text) for each fenced block."""
    with open(path, encoding="utf-8") as f:
        lines = f.readlines()
    i = 0
    while i < len(lines):
        m = FENCE.match(lines[i].rstrip("\n"))
        if not m:
            i += 1
            continue
        fence, info = m.group(1), m.group(2).split()
        start = i + 1
        body = []
        i += 1
        while i < len(lines) and not lines[i].rstrip("\n").startswith(fence):
            body.append(lines[i])
            i += 1
        i += 1
        yield start, info, "".join(body)


def parse_run(text, case):
    words = shlex.split(text.strip())
    while words and "=" in words[0] and not words[0].startswith("tarnix"):
        name, _, value = words.pop(0).partition("=")
        case.env[name] = value
    if not words or os.path.basename(words[0]) != "tarnix":
        raise ValueError("a run block holds one command line that starts tarnix")
    if words[0] != "tarnix":
        # the program copied into the example's directory under that name
        case.program = os.path.normpath(words[0])
    case.args = words[1:]


def examples(path):
    """The examples of one markdown file, and the errors found in it."""
    found, errors = [], []
    current = None
    for line, info, text in blocks(path):
        if not info:
            continue
        lang, words = info[0], info[1:]
        attrs = dict(w.split("=", 1) for w in words if "=" in w)
        flags = {w for w in words if "=" not in w}
        if flags & {"after", "result"} or "after" in attrs:
            last = found[-1].case if found and current is None else None
            if last is None:
                errors.append(f"{path}:{line}: an after block belongs after an example's output")
            elif "after" in attrs:
                last.after.append((attrs["after"], [l for l in text.splitlines() if l]))
            elif "after" in flags:
                last.after_sql.append((text, None))
            elif not last.after_sql or last.after_sql[-1][1] is not None:
                errors.append(f"{path}:{line}: a result block without its after query")
            else:
                last.after_sql[-1] = (last.after_sql[-1][0], text.splitlines())
            continue
        if lang == "tnx" and "file" not in attrs and "output" not in flags:
            if current is not None and current.has_page:
                errors.append(f"{path}:{current.line}: page without an output block")
                current = None
            if current is None:
                current = Example(path, line)
            current.case.files.append(("page.tnx", text))
            current.has_page = True
            continue
        part_of_example = "file" in attrs or flags & {"setup", "run", "stdin", "output"}
        if not part_of_example:
            continue
        if current is None:
            current = Example(path, line)
        case = current.case
        if "file" in attrs:
            case.files.append((attrs["file"], text))
        elif "setup" in flags:
            case.sql += text
        elif "run" in flags:
            try:
                parse_run(text, case)
            except ValueError as e:
                errors.append(f"{path}:{line}: {e}")
        elif "stdin" in flags:
            case.stdin = text
        elif "output" in flags:
            if "noeol" in flags and text.endswith("\n"):
                text = text[:-1]
            if "contains" in flags:
                case.contains = [l for l in text.splitlines() if l]
            else:
                case.stdout = text
            case.status = int(attrs.get("status", "0"))
            if "only" in attrs:
                case.only = attrs["only"]
            names = [n for n, _ in case.files]
            if "page.tnx" not in names and case.args is None and case.program is None:
                errors.append(f"{path}:{current.line}: example without a page")
            else:
                if "tarnix.ini" not in names:
                    case.files.insert(0, ("tarnix.ini", DEFAULT_INI))
                found.append(current)
            current = None
    if current is not None:
        errors.append(f"{path}:{current.line}: example without an output block")
    for ex in found:
        if any(expected is None for _, expected in ex.case.after_sql):
            errors.append(f"{path}:{ex.line}: an after query without its result block")
    return found, errors


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--tarnix", required=True)
    ap.add_argument("--postgres-dir", metavar="DIR",
                    help="run on the server started by scripts/postgres in DIR")
    ap.add_argument("--keep", action="store_true", help="keep the example directories")
    ap.add_argument("-k", dest="only", help="run only examples whose place contains this")
    ap.add_argument("--cmc", metavar="LIBRARY", help="the mail library the registry names")
    ap.add_argument("--show", action="store_true",
                    help="print what each example writes instead of comparing it")
    ap.add_argument("files", nargs="+")
    a = ap.parse_args()
    tarnix = os.path.abspath(a.tarnix)
    port = None
    if a.postgres_dir:
        with open(os.path.join(a.postgres_dir, "port")) as f:
            port = int(f.read())
    dbname = "postgres" if port else "sqlite"
    failed = total = bad = 0
    for path in a.files:
        found, errors = examples(path)
        for e in errors:
            print("ERROR " + e)
        bad += len(errors)
        for ex in found:
            if a.only and a.only not in ex.case.name:
                continue
            if ex.case.only and ex.case.only != dbname:
                continue
            total += 1
            names = [n for n, _ in ex.case.files]
            if a.cmc and "registry.ini" not in names and "TARNIX_REGISTRY" not in ex.case.env:
                ex.case.files.append(("registry.ini",
                                      "[SOFTWARE\\Microsoft\\Windows Messaging Subsystem]\n"
                                      f"CMC=1\nCMCDLLNAME32={os.path.abspath(a.cmc)}\n"))
                ex.case.env["TARNIX_REGISTRY"] = "{tmp}/registry.ini"
            if a.show:
                ex.case.stdout = "\0"  # never matches: the runner reports what was written
            failures = pagetest.run_case(tarnix, ex.case, a.keep, port)
            if failures:
                failed += 1
                print(f"FAIL {ex.path}:{ex.line}")
                for f in failures:
                    print("    " + f.replace("\n", "\n    "))
    print(f"{total - failed} of {total} examples passed")
    return 1 if failed or bad or not total else 0


if __name__ == "__main__":
    sys.exit(main())
