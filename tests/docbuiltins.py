#!/usr/bin/env python3
"""Checks that docs/builtins.md describes every registered built-in function.

The table of built-in functions is the rows {"name", handler, least,
greatest} of builtins/registry.cpp; each name must
appear in docs/builtins.md as a call, `name(`, so that a function added to a
table cannot go undocumented.
"""
import os
import re
import sys

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TABLES = ["builtins/registry.cpp"]
ROW = re.compile(r'\{\s*"([A-Za-z]\w*)"\s*,\s*\w+\s*,\s*\d+\s*,\s*\d+\s*\}')


def main():
    names = []
    for table in TABLES:
        with open(os.path.join(TOP, table), encoding="utf-8") as f:
            names += ROW.findall(f.read())
    with open(os.path.join(TOP, "docs/builtins.md"), encoding="utf-8") as f:
        doc = f.read()
    missing = [n for n in names if f"`{n}(" not in doc]
    if not names:
        print("no built-in tables found")
        return 1
    for n in missing:
        print(f"docs/builtins.md does not describe {n}")
    print(f"{len(names) - len(missing)} of {len(names)} built-in functions described")
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
