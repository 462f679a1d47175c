"""Network helpers shared by the tests that start servers on loopback."""
import socket
import time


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


def wait_for_port(port, seconds=5.0, pause=0.05):
    """Waits until something accepts TCP connections on 127.0.0.1:port.

    True as soon as a connection succeeds (it is closed at once), False when
    none did within about `seconds`: the caller says what failed to start.
    """
    deadline = time.monotonic() + seconds
    while True:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return True
        except OSError:
            if time.monotonic() >= deadline:
                return False
            time.sleep(pause)
