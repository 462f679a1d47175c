"""A small FastCGI client for the tests: starts tarnix on a listening socket
(as a process manager does) and sends it requests one connection each.

    server = FastCgiServer([tarnix], env)
    out, err = server.request({"SCRIPT_FILENAME": "/abs/page.tnx", ...}, b"body")
    server.stop()
"""
import os
import socket
import struct
import subprocess
import tempfile

FCGI_BEGIN_REQUEST, FCGI_END_REQUEST, FCGI_PARAMS, FCGI_STDIN, FCGI_STDOUT, FCGI_STDERR = 1, 3, 4, 5, 6, 7
FCGI_RESPONDER = 1


def record(kind, content, request_id=1):
    padding = (8 - len(content) % 8) % 8
    return struct.pack("!BBHHBx", 1, kind, request_id, len(content), padding) + content + b"\0" * padding


def length(n):
    return struct.pack("!B", n) if n < 128 else struct.pack("!I", n | 0x80000000)


def encode_params(params):
    out = b""
    for name, value in params.items():
        n, v = name.encode("latin-1"), value.encode("latin-1")
        out += length(len(n)) + length(len(v)) + n + v
    return out


def stream_records(kind, data):
    out = b""
    for i in range(0, len(data), 65535):
        out += record(kind, data[i:i + 65535])
    return out + record(kind, b"")


class ServerGone(Exception):
    pass


class FastCgiServer:
    """One long-running tarnix answering requests on a Unix socket."""

    def __init__(self, argv, env, stderr=None):
        self.dir = tempfile.mkdtemp(prefix="tnxfcgi.")
        self.path = os.path.join(self.dir, "socket")
        listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        listener.bind(self.path)
        listener.listen(64)
        self.proc = subprocess.Popen(argv, stdin=listener.fileno(), stdout=subprocess.DEVNULL,
                                     stderr=stderr if stderr is not None else subprocess.DEVNULL,
                                     env=env, close_fds=True)
        listener.close()

    @property
    def pid(self):
        return self.proc.pid

    def alive(self):
        return self.proc.poll() is None

    def request(self, params, body=b"", timeout=60):
        """Sends one request; returns (stdout, stderr) of the response."""
        s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        s.settimeout(timeout)
        try:
            s.connect(self.path)
            begin = struct.pack("!HB5x", FCGI_RESPONDER, 0)
            s.sendall(record(FCGI_BEGIN_REQUEST, begin) + stream_records(FCGI_PARAMS, encode_params(params))
                      + stream_records(FCGI_STDIN, body))
            return self._response(s)
        finally:
            s.close()

    def _response(self, s):
        out, err = [], []
        buf = b""
        while True:
            while len(buf) < 8:
                chunk = s.recv(65536)
                if not chunk:
                    raise ServerGone("the connection closed before the end of the request")
                buf += chunk
            _, kind, _, n, padding = struct.unpack("!BBHHBx", buf[:8])
            while len(buf) < 8 + n + padding:
                chunk = s.recv(65536)
                if not chunk:
                    raise ServerGone("the connection closed inside a record")
                buf += chunk
            content = buf[8:8 + n]
            buf = buf[8 + n + padding:]
            if kind == FCGI_STDOUT:
                out.append(content)
            elif kind == FCGI_STDERR:
                err.append(content)
            elif kind == FCGI_END_REQUEST:
                return b"".join(out), b"".join(err)

    def stop(self):
        if self.alive():
            self.proc.kill()
        self.proc.wait()
        try:
            os.unlink(self.path)
            os.rmdir(self.dir)
        except OSError:
            pass
