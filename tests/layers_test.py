#!/usr/bin/env python3
"""Runs tests/layers.py on small source trees and tests/linklayers.py on small
trees of objects: each must pass or fail as listed.

A check that cannot fail proves nothing, so every kind of include it must
refuse is here beside the ones it must let through.
"""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))

# (what the case shows, {file: include target}, the line the check prints or None)
CASES = [
    ("a module includes base", {"frontend/a.cpp": "base/b.h"}, None),
    ("the driver includes the error pages", {"driver/a.cpp": "errors/b.h"}, None),
    ("the error pages include a module", {"errors/a.cpp": "database/b.h"}, None),
    ("modules include each other", {"database/a.cpp": "interpreter/b.h"}, None),
    ("tests include anything", {"tests/unit/a.cpp": "driver/b.h"}, None),
    ("a generated header of the own folder", {"frontend/a.h": "frontend/b_gen.h"}, None),
    ("base includes a module", {"base/a.cpp": "runtime/b.h"},
     "base/a.cpp:1: base includes runtime/"),
    ("a module includes the error pages", {"frontend/a.cpp": "errors/b.h"},
     "frontend/a.cpp:1: frontend includes errors/"),
    ("a module includes the debugger from a header", {"interpreter/a.h": "debugger/b.h"},
     "interpreter/a.h:1: interpreter includes debugger/"),
    ("the error pages include the driver", {"errors/a.cpp": "driver/b.h"},
     "errors/a.cpp:1: errors includes driver/"),
    ("platform includes base", {"platform/cmc/a.c": "base/b.h"},
     "platform/cmc/a.c:1: platform includes base/"),
    ("the installer includes base", {"installer/a.cpp": "base/b.h"},
     "installer/a.cpp:1: installer includes base/"),
    ("a module includes the installer", {"actions/a.cpp": "installer/b.h"},
     "actions/a.cpp:1: actions includes installer/"),
    ("a folder of sources in no layer", {"server/a.cpp": "base/b.h"},
     "server/: a folder of sources in no layer (tests/layers.py)"),
]


# (what the case shows, {object: C source}, the line the check prints or None):
# the objects are compiled from the sources with the C compiler.
LINK_CASES = [
    ("the driver calls base", {"driver/a.o": "void b(void); void a(void) { b(); }",
                               "base/b.o": "void b(void) {}"}, None),
    ("modules call each other", {"database/a.o": "void b(void); void a(void) { b(); }",
                                 "interpreter/b.o": "void b(void) {}"}, None),
    ("a call of a library function", {"base/a.o": "int puts(const char *); void a(void) { puts(\"\"); }"},
     None),
    ("a weak definition above", {"base/a.o": "void b(void); void a(void) { b(); }",
                                 "driver/b.o": "__attribute__((weak)) void b(void) {}"}, None),
    ("base calls the driver", {"base/a.o": "void b(void); void a(void) { b(); }",
                               "driver/b.o": "void b(void) {}"},
     "base/a.o: uses b, defined in driver/b.o"),
    ("base reads a variable of a module", {"base/a.o": "extern int n; int a(void) { return n; }",
                                           "sessions/n.o": "int n = 1;"},
     "base/a.o: uses n, defined in sessions/n.o"),
    ("the error pages call the driver", {"errors/a.o": "void b(void); void a(void) { b(); }",
                                         "driver/b.o": "void b(void) {}"},
     "errors/a.o: uses b, defined in driver/b.o"),
]


def run_link(files):
    with tempfile.TemporaryDirectory() as top:
        for name, source in files.items():
            path = os.path.join(top, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path[:-2] + ".c", "w") as f:
                f.write(source + "\n")
            subprocess.run(["cc", "-c", "-o", path, path[:-2] + ".c"], check=True)
        p = subprocess.run([sys.executable, os.path.join(HERE, "linklayers.py"), top],
                           capture_output=True, text=True)
        return p.returncode, p.stdout.strip()


def run(files):
    with tempfile.TemporaryDirectory() as top:
        for name, target in files.items():
            path = os.path.join(top, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write('#include "%s"\n' % target)
        p = subprocess.run([sys.executable, os.path.join(HERE, "layers.py"), top],
                           capture_output=True, text=True)
        return p.returncode, p.stdout.strip()


def main():
    failed = 0
    cases = [(run, c) for c in CASES] + [(run_link, c) for c in LINK_CASES]
    for runner, (what, files, expected) in cases:
        code, out = runner(files)
        want = (1, expected) if expected else (0, "")
        if (code, out) != want:
            failed += 1
            print("FAIL %s: exit %d, printed %r; expected exit %d, %r" % (what, code, out, *want))
    print("%d of %d cases failed" % (failed, len(cases)) if failed else "all cases pass")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
