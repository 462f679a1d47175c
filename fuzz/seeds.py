#!/usr/bin/env python3
"""Writes the seed corpus of a fuzz target, taken from the page test cases.

usage: seeds.py TARGET CASES_DIR OUT_DIR [TARNIX]

  parse     every page file of a case (.tnx, .dbh, .tarnix)
  run       the same page files
  form      the query string of each GET case and the body of each POST or
            PUT case, behind the choice byte of the form target
  settings  every tarnix.ini of a case
  formats   every format string written in an output tag, with values of
            each type, in page and in text mode
  sessions  every session file that the session cases write, run on the
            program TARNIX
"""
import hashlib
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
import pagetest  # noqa: E402

PAGE_EXTENSIONS = (".tnx", ".dbh", ".tarnix")
# <? expression "format">: the computed format of the output tag.
FORMAT_TAG = re.compile(rb'<\?[^>"]*"([^"\n]*)"\s*>')
# One value of each type, as the formats target reads them.
VALUES = [
    (0, b""),
    (1, (42).to_bytes(4, "little")),
    (1, (-7).to_bytes(4, "little", signed=True)),
    (2, b"\x6e\x86\x1b\xf0\xf9\x21\x09\x40"),  # 3.14159
    (3, b"\x01"),
    (4, b"a<b \"q\" & 'x'"),
    (5, b"\x04name\x1f\x01\x2a\x00\x00\x00\x1f\x0c\x1f\x05\x04x\x1e\x01\x05\x00\x00\x00"),
]


SESSION_MAGIC = b"\xb3\x26\xb0\x02"


def session_files(cases_dir, tarnix):
    """The session files left in the case directories of the session cases."""
    with tempfile.TemporaryDirectory() as tmp:
        env = dict(os.environ, TMPDIR=tmp, ASAN_OPTIONS="detect_leaks=0")
        subprocess.run([sys.executable, pagetest.__file__, "--tarnix", tarnix, "--keep",
                        os.path.join(cases_dir, "sessions.cases")],
                       env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for root, _, names in os.walk(tmp):
            for name in names:
                with open(os.path.join(root, name), "rb") as f:
                    data = f.read()
                if data.startswith(SESSION_MAGIC):
                    yield data


def cases(cases_dir):
    for name in sorted(os.listdir(cases_dir)):
        if name.endswith(".cases"):
            yield from pagetest.parse_cases(os.path.join(cases_dir, name))


def raw(text):
    return text.encode("latin-1")


# Form values and names around the length of the decoder's value buffer
# (32768 bytes), which the pages of the tests do not reach.
LONG_FORMS = [
    b"\x00a=" + b"x" * 32766 + b"&b=" + b"y" * 32767 + b"&c=" + b"%41" * 11000 + b"&d=1",
    b"\x01" + b"n" * 33000 + b"=v&" + b"v.w=" + b"z" * 32768,
]


def seeds(target, cases_dir, tarnix):
    if target == "sessions":
        yield from session_files(cases_dir, tarnix)
        return
    if target == "form":
        yield from LONG_FORMS
    for case in cases(cases_dir):
        # A linear case gives its seeds at its full size.
        files = [(n, pagetest.text_of(t, case.linear)) for n, t in case.files]
        env = case.environment(case.linear)
        pages = [raw(t) for n, t in files if n.lower().endswith(PAGE_EXTENSIONS)]
        if target in ("parse", "run"):
            yield from (p for p in pages if len(p) <= 65536)
        elif target == "settings":
            yield from (raw(t) for n, t in files if n.lower() == "tarnix.ini")
        elif target == "form":
            method = env.get("REQUEST_METHOD")
            if method == "GET":
                yield b"\x00" + raw(env.get("QUERY_STRING", ""))
            elif method in ("POST", "PUT"):
                yield b"\x01" + raw(pagetest.text_of(case.stdin, case.linear))
        elif target == "formats":
            for page in pages:
                for fmt in FORMAT_TAG.findall(page):
                    for type_, value in VALUES:
                        for mode in (0, 8):
                            yield bytes([type_ | mode]) + fmt + b"\x00" + value
        else:
            raise SystemExit(f"seeds.py: no seeds for target {target!r}")


def main():
    if len(sys.argv) not in (4, 5):
        raise SystemExit(__doc__)
    target, cases_dir, out_dir = sys.argv[1:4]
    tarnix = sys.argv[4] if len(sys.argv) == 5 else "tarnix"
    os.makedirs(out_dir, exist_ok=True)
    count = 0
    for seed in seeds(target, cases_dir, tarnix):
        name = hashlib.sha1(seed).hexdigest()
        with open(os.path.join(out_dir, name), "wb") as f:
            f.write(seed)
        count += 1
    if count == 0:
        raise SystemExit(f"seeds.py: the cases gave no seeds for {target}")


if __name__ == "__main__":
    main()
