# A real FTP server for the tests: pyftpdlib on 127.0.0.1, a free port
# (printed on the first line of stdout), serving ROOT for USER/PASSWORD.
# Usage: ftp_server.py ROOT USER PASSWORD [IDLE_TIMEOUT_SECONDS [no-replace]]
# With "no-replace", RNTO onto an existing name is refused (550) instead of
# replacing it, as many servers do; locks taken by renaming rely on that.
import errno
import logging
import os
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


class NoReplaceFS(AbstractedFS):
    def rename(self, src, dst):
        # The server serves one command at a time: nothing comes between.
        if os.path.lexists(dst):
            raise OSError(errno.EEXIST, "File exists")
        super().rename(src, dst)


def main():
    root, user, password = sys.argv[1:4]
    idle = float(sys.argv[4]) if len(sys.argv) > 4 else 300.0
    authorizer = DummyAuthorizer()
    authorizer.add_user(user, password, root, perm="elradfmwMT")
    handler = type("Handler", (FTPHandler,), {})
    handler.authorizer = authorizer
    handler.timeout = idle
    handler.banner = "test server ready"
    if len(sys.argv) > 5 and sys.argv[5] == "no-replace":
        handler.abstracted_fs = NoReplaceFS
    logging.basicConfig(level=logging.ERROR)
    server = FTPServer(("127.0.0.1", 0), handler)
    server.max_cons = 64
    print(server.socket.getsockname()[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
