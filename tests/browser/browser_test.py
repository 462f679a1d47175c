#!/usr/bin/env python3
"""Opens the syntax-error page, the source display and a runtime error page
produced by the real tarnix binary in headless Chromium.

Each page must load without console messages of error level and its DOM must
hold the parts a developer navigates by (message anchors, the arrow). A
control page that logs an error on purpose proves that console errors are
seen at all. The syntax-error page is also rendered to a PNG, which must be a
picture of the right size with coloured text in it.

Usage: browser_test.py --tarnix build/tarnix [--out DIR] [--chromium PATH]
Exit status 0 when every check passes, 77 when Chromium is missing.
"""
import argparse
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

sys.dont_write_bytecode = True  # nothing is written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import pagetest  # noqa: E402  (the page tests' SQLite data source)

HEADER = "Content-type: text/html\n\n"

BAD_PAGE = """<html><body>
<include head.tnx>
<def box title><b><? title></b></def>
<box title="one">
<if true>
\t<? 1 + >
</while>
<? 1 # # >
</body></html>
"""

HEAD = """<def hd><i>head</i></def>
<let x = )>
"""

GOOD_PAGE = """<def row a, b = 2><tr><td><? a / b></td></tr></def>
<table>
<row a=1>
<if 1 < 2>\t<row a=4 b=0></if>
/* a comment */ <? "a <b> string">
</table>
"""


def chromium_flags(profile):
    flags = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
             "--disable-background-networking", "--disable-component-update",
             "--disable-sync", "--user-data-dir=" + profile,
             "--enable-logging=stderr", "--v=0"]
    if os.geteuid() == 0:
        flags.append("--no-sandbox")
    return flags


def run_chromium(chromium, work, extra, url):
    profile = tempfile.mkdtemp(prefix="profile.", dir=work)
    try:
        p = subprocess.run([chromium] + chromium_flags(profile) + extra + [url],
                           capture_output=True, text=True, errors="replace", timeout=90)
    finally:
        shutil.rmtree(profile, ignore_errors=True)
    return p


# Chromium writes every console message to its log as
#   [...:INFO:CONSOLE:3] "text", source: file:///... (3)
# (older versions: CONSOLE(3)), at the same log level whatever the message's
# own level. The pages hold no script, so any console message at all is a
# complaint of the browser about the page, and counts as an error.
CONSOLE = re.compile(r"^\[[^\]]*:CONSOLE[:(]\d+\)?\] (.*)$")


def console_errors(log):
    return [line for line in log.splitlines() if CONSOLE.match(line)]


def tarnix_page(tarnix, d, page, query):
    env = {
        "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
        "ODBCSYSINI": d,
        "ODBCINI": os.path.join(d, "odbc.ini"),
        "TZ": "UTC",
        "LANG": "C",
        "HOME": d,
        "REQUEST_METHOD": "GET",
        "REMOTE_ADDR": "127.0.0.1",
        "SCRIPT_NAME": "/cgi-bin/tarnix",
        "QUERY_STRING": query,
    }
    for k in ("ASAN_OPTIONS", "UBSAN_OPTIONS"):
        if k in os.environ:
            env[k] = os.environ[k]
    p = subprocess.run([tarnix, page], cwd=d, env=env, capture_output=True, timeout=60)
    out = p.stdout.decode("latin-1")
    if not out.startswith(HEADER):
        raise SystemExit(f"tarnix {page} ?{query}: no CGI header:\n{out[:500]}")
    return out[len(HEADER):]


def png_pixels(data):
    """Width, height and rows of RGB(A) bytes of an 8-bit PNG."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    pos, idat, ihdr = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        chunk = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            ihdr = struct.unpack(">IIBBBBB", chunk)
        elif kind == b"IDAT":
            idat += chunk
        pos += 12 + length
    width, height, depth, colour = ihdr[0], ihdr[1], ihdr[2], ihdr[3]
    if depth != 8 or colour not in (2, 6):
        raise ValueError(f"unexpected PNG format depth {depth} colour type {colour}")
    bpp = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, prev = [], bytearray(stride)
    for y in range(height):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
                pr = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pr) & 255
        rows.append(bytes(line))
        prev = line
    return width, height, bpp, rows


def coloured_pixels(width, bpp, rows):
    """Pixels whose channels differ clearly: text in red, green, blue."""
    n = 0
    for row in rows:
        for x in range(0, width * bpp, bpp):
            r, g, b = row[x], row[x + 1], row[x + 2]
            if max(r, g, b) - min(r, g, b) > 80:
                n += 1
    return n


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--tarnix", required=True)
    ap.add_argument("--out", help="directory for the pages and the screenshot")
    ap.add_argument("--chromium", default=shutil.which("chromium") or "/usr/bin/chromium")
    args = ap.parse_args()
    if not os.path.exists(args.chromium):
        print("browser test: chromium not installed; skipped")
        return 77
    tarnix = os.path.abspath(args.tarnix)
    work = tempfile.mkdtemp(prefix="tnxbrowser.")
    out = os.path.abspath(args.out) if args.out else os.path.join(work, "out")
    os.makedirs(out, exist_ok=True)
    failures = []
    try:
        db = pagetest.SqliteDb(work)
        os.makedirs(os.path.join(work, "lib"))
        files = {
            "tarnix.ini": "datasource=tarnixtest message=F debugip=127.0.0.1 include=lib\n",
            "bad.tnx": BAD_PAGE,
            "lib/head.tnx": HEAD,
            "good.tnx": GOOD_PAGE,
        }
        for name, text in files.items():
            with open(os.path.join(work, name), "w") as f:
                f.write(text)

        pages = {
            "syntax.html": (tarnix_page(tarnix, work, "bad.tnx", ""),
                            ['name="msg1"', "No More Error Messages", "File: lib\\head.tnx"]),
            "display.html": (tarnix_page(tarnix, work, "good.tnx", "$debug=pp&$line=4&$column=3"),
                             ['name="here"', 'name="UTrow"', 'href="#UTrow"']),
            "dump.html": (tarnix_page(tarnix, work, "good.tnx", ""),
                          ["Call Hierarchy", "Local Variables of row Level 0"]),
            "control.html": ("<html><body><script>console.error('tnx-control')</script>"
                             "</body></html>", []),
        }
        for name, (html, _) in pages.items():
            with open(os.path.join(out, name), "w", encoding="latin-1") as f:
                f.write(html)

        for name, (html, wanted) in pages.items():
            url = "file://" + os.path.join(out, name)
            p = run_chromium(args.chromium, work, ["--dump-dom"], url)
            errors = console_errors(p.stderr)
            if name == "control.html":
                if not any("tnx-control" in e for e in errors):
                    failures.append("control page: the deliberate console error was not seen;"
                                    " console errors cannot be checked.\n" + p.stderr[-2000:])
                continue
            if p.returncode != 0:
                failures.append(f"{name}: chromium exited with {p.returncode}\n{p.stderr[-2000:]}")
            for e in errors:
                failures.append(f"{name}: console error: {e}")
            for w in wanted:
                if w not in p.stdout:
                    failures.append(f"{name}: the DOM lacks {w!r}")

        shot = os.path.join(out, "syntax.png")
        if os.path.exists(shot):
            os.remove(shot)
        url = "file://" + os.path.join(out, "syntax.html")
        p = run_chromium(args.chromium, work,
                         ["--screenshot=" + shot, "--window-size=1000,700",
                          "--hide-scrollbars"], url)
        if not os.path.exists(shot) or os.path.getsize(shot) == 0:
            failures.append("screenshot: no PNG written\n" + p.stderr[-2000:])
        else:
            with open(shot, "rb") as f:
                data = f.read()
            try:
                width, height, bpp, rows = png_pixels(data)
                if (width, height) != (1000, 700):
                    failures.append(f"screenshot: {width}x{height}, expected 1000x700")
                elif coloured_pixels(width, bpp, rows) < 200:
                    failures.append("screenshot: hardly any coloured text in the picture")
            except (ValueError, zlib.error, struct.error, TypeError) as e:
                failures.append(f"screenshot: {e}")
    finally:
        # The pages and the picture stay in --out; the data source goes.
        shutil.rmtree(work, ignore_errors=True)
    for f in failures:
        print("FAIL", f)
    if not failures:
        print("browser test: syntax-error page, source display and dump load cleanly")
        if args.out:
            print("pages and screenshot in", out)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
