#!/usr/bin/env python3
"""Fails when an object file calls or reads a symbol defined in a layer above its own.

tests/layers.py checks the includes; a function can still be declared by hand
and reached at link time. This check reads the symbols of the built objects
(nm): each symbol an object leaves undefined and another object of ours
defines must be defined in the object's own layer or one below it, by the
rules of tests/layers.py. Weak definitions (inline functions, templates) are
made in every object that uses them and say nothing about layers.

Usage: tests/linklayers.py OBJECT_DIR, where OBJECT_DIR holds the objects in
the folders of their sources (CMake's CMakeFiles/tnxcore.dir); prints each
symbol that goes up and exits 1 when there is one.
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from layers import LAYERS, APART, allowed  # noqa: E402

STRONG = set("TDBRGSC")  # defined here, not weak


def objects(top):
    for root, dirs, files in os.walk(top):
        dirs.sort()
        for name in sorted(files):
            if name.endswith(".o"):
                path = os.path.join(root, name)
                folder = os.path.relpath(path, top).split(os.sep)[0]
                if folder in LAYERS or folder in APART:
                    yield folder, path


def symbols(path):
    """(defined, undefined): the strong symbols the object defines and those it needs."""
    out = subprocess.run(["nm", "-P", path], capture_output=True, text=True, check=True).stdout
    defined, undefined = set(), set()
    for line in out.splitlines():
        parts = line.split()
        if len(parts) < 2:
            continue
        name, kind = parts[0], parts[1]
        if kind == "U":
            undefined.add(name)
        elif kind in STRONG:
            defined.add(name)
    return defined, undefined


def demangle(names):
    out = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True)
    readable = out.stdout.splitlines() if out.returncode == 0 else []
    return readable if len(readable) == len(names) else list(names)


def upward_symbols(top):
    found = [(folder, path) + symbols(path) for folder, path in objects(top)]
    definer = {}
    for folder, path, defined, _ in found:
        for name in defined:
            definer[name] = (folder, path)
    bad = []
    for folder, path, _, undefined in found:
        for name in sorted(undefined):
            if name not in definer or allowed(folder, definer[name][0]):
                continue
            bad.append((os.path.relpath(path, top), name, os.path.relpath(definer[name][1], top)))
    names = demangle([b[1] for b in bad])
    return ["%s: uses %s, defined in %s" % (b[0], n, b[2]) for b, n in zip(bad, names)]


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[-4])
        return 2
    bad = upward_symbols(sys.argv[1])
    for b in bad:
        print(b)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
