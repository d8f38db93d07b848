# A real FTP server for the tests: pyftpdlib on 127.0.0.1, a free port
# (printed on the first line of stdout), serving ROOT for USER/PASSWORD.
# Usage: ftp_server.py ROOT USER PASSWORD [IDLE_TIMEOUT_SECONDS]
import logging
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    root, user, password = sys.argv[1:4]
    idle = float(sys.argv[4]) if len(sys.argv) > 4 else 300.0
    authorizer = DummyAuthorizer()
    authorizer.add_user(user, password, root, perm="elradfmwMT")
    handler = type("Handler", (FTPHandler,), {})
    handler.authorizer = authorizer
    handler.timeout = idle
    handler.banner = "test server ready"
    logging.basicConfig(level=logging.ERROR)
    server = FTPServer(("127.0.0.1", 0), handler)
    server.max_cons = 64
    print(server.socket.getsockname()[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
