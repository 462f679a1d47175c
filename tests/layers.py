#!/usr/bin/env python3
"""Fails when a source file includes a header of a layer above its own.

The layers, from the bottom: platform/ (includes nothing of ours), base/,
the modules (runtime/, frontend/, interpreter/, builtins/, database/,
sessions/, actions/), the error pages and debugger (errors/, debugger/),
and the request driver (driver/) on top. A file may include its own layer
and the layers below it. installer/ is a deliverable of its own on
platform/. Tests, fuzz targets and benchmarks may include anything. A new
folder of sources must be given a place here: one that has none fails too.

Usage: tests/layers.py [SOURCE_DIR]; prints each include that points up and
exits 1 when there is one.
"""
import os
import re
import sys

LAYERS = {
    "platform": 0,
    "base": 1,
    "runtime": 2, "frontend": 2, "interpreter": 2, "builtins": 2, "database": 2,
    "sessions": 2, "actions": 2,
    "errors": 3, "debugger": 3,
    "driver": 4,
}
# Folders that stand apart: what each may include besides itself.
APART = {"installer": {"platform"}}
# Folders whose files may include every other.
FREE = {"tests", "fuzz", "bench"}

SOURCE = (".h", ".cpp", ".c")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([A-Za-z0-9_]+)/')


def allowed(folder, target):
    if target == folder:
        return True
    if folder in APART:
        return target in APART[folder]
    if folder == "platform":
        return target not in LAYERS and target not in APART
    if target not in LAYERS:
        return target not in APART
    return LAYERS[target] <= LAYERS[folder]


def sources(top, folder):
    for root, dirs, files in os.walk(os.path.join(top, folder)):
        dirs.sort()
        for name in sorted(files):
            if name.endswith(SOURCE):
                yield os.path.join(root, name)


def upward_includes(top, folder):
    for path in sources(top, folder):
        with open(path, encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if m and not allowed(folder, m.group(1)):
                    rel = os.path.relpath(path, top)
                    yield "%s:%d: %s includes %s/" % (rel, number, folder, m.group(1))


def folders_without_layer(top):
    for name in sorted(os.listdir(top)):
        if name.startswith((".", "build")) or name in FREE or name in LAYERS or name in APART:
            continue
        if os.path.isdir(os.path.join(top, name)) and next(sources(top, name), None):
            yield "%s/: a folder of sources in no layer (tests/layers.py)" % name


def main():
    top = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    bad = list(folders_without_layer(top))
    for folder in sorted(set(LAYERS) | set(APART)):
        bad += upward_includes(top, folder)
    for b in bad:
        print(b)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
