#!/usr/bin/env python3
"""A sendmail-compatible capture program for tests and the demo.

    mailcapture.py DIR [ARGUMENTS...]

reads one message from standard input and writes it to DIR/mail-N.eml, and
the arguments it was given (one a line) to DIR/mail-N.args, N counting from
1 for each new message in DIR. Point the mail library at it with
TARNIX_SENDMAIL="python3 /path/to/mailcapture.py DIR -t -i".
"""
import os
import sys


def main():
    if len(sys.argv) < 2:
        sys.stderr.write(__doc__)
        return 2
    directory = sys.argv[1]
    os.makedirs(directory, exist_ok=True)
    message = sys.stdin.buffer.read()
    n = 1
    while True:
        base = os.path.join(directory, f"mail-{n}")
        try:
            # Taking the name with O_EXCL keeps concurrent senders apart.
            fd = os.open(base + ".eml", os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644)
            break
        except FileExistsError:
            n += 1
    with os.fdopen(fd, "wb") as f:
        f.write(message)
    with open(base + ".args", "w") as f:
        f.write("".join(a + "\n" for a in sys.argv[2:]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
