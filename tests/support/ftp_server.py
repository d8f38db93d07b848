# A real FTP server for the tests: pyftpdlib on 127.0.0.1, a free port
# (printed on the first line of stdout), serving ROOT for USER/PASSWORD.
# Usage: ftp_server.py ROOT USER PASSWORD [IDLE_TIMEOUT_SECONDS [OPTION...]]
#   no-replace         RNTO onto an existing name is refused (550) instead of
#                      replacing it, as many servers do; locks taken by
#                      renaming rely on that.
#   user=NAME:PASSWORD:HOME  one more user, served the folder HOME (repeatable).
#   command-log=FILE   every command line received is appended to FILE as it
#                      comes, as "SESSION LINE" (SESSION: the client's port),
#                      passwords included: tests read what a client sent.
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


class CommandLogHandler(FTPHandler):
    command_log = None

    def pre_process_command(self, line, cmd, arg):
        with open(self.command_log, "a", encoding="utf-8") as log:
            log.write("%d %s\n" % (self.remote_port, line))
        super().pre_process_command(line, cmd, arg)


def main():
    root, user, password = sys.argv[1:4]
    idle = float(sys.argv[4]) if len(sys.argv) > 4 else 300.0
    options = sys.argv[5:]
    authorizer = DummyAuthorizer()
    authorizer.add_user(user, password, root, perm="elradfmwMT")
    for option in options:
        if option.startswith("user="):
            name, secret, home = option.split("=", 1)[1].split(":", 2)
            authorizer.add_user(name, secret, home, perm="elradfmwMT")
    log = [o.split("=", 1)[1] for o in options if o.startswith("command-log=")]
    handler = type("Handler", (CommandLogHandler if log else FTPHandler,), {})
    if log:
        handler.command_log = log[0]
    handler.authorizer = authorizer
    handler.timeout = idle
    handler.banner = "test server ready"
    if "no-replace" in options:
        handler.abstracted_fs = NoReplaceFS
    logging.basicConfig(level=logging.ERROR)
    server = FTPServer(("127.0.0.1", 0), handler)
    server.max_cons = 64
    print(server.socket.getsockname()[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
