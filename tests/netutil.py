"""Network helpers shared by the tests that start servers on loopback."""
import socket


def free_port():
    """A TCP port on 127.0.0.1 that nothing listens on at the moment of asking.

    The socket is closed before the port is handed out, so a server started
    right after can bind it; another process could take it in between, which
    on a test machine is rare enough to accept.
    """
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port
