# An FTP proxy on 127.0.0.1 that puts faults between the client and a real
# server (pyftpdlib or vsftpd) on 127.0.0.1: its free port is printed on the
# first line of stdout. Control lines pass through; PASV replies are
# rewritten to a port of the proxy, which relays the data connection.
# Usage: ftp_fault_proxy.py SERVER_PORT [fail-list=N] [cut-stor=BYTES] [lag-list=MS]
#                            [fail-rnto=N[,N...]:NAME]
#   fail-list=N   every Nth LIST (counted over all connections) is answered
#                 "425 Can't open data connection." and never reaches the
#                 server, as a listing that fails on the way would be.
#   cut-stor=B    every STOR upload is cut after B bytes (both sides of the
#                 data connection close) and the server's final reply becomes
#                 "426 Connection closed; transfer aborted.".
#   lag-list=MS   every LIST's data connection reaches the server MS after the
#                 command, as over a slow path. A server that reads a folder's
#                 names at the command and looks each one up as it sends
#                 (pyftpdlib) then passes over a name renamed meanwhile.
#   fail-rnto=N,M:NAME  of the RNTO commands whose target is NAME or ends
#                 with "/NAME", counted over all connections from 1, the Nth
#                 and the Mth are answered "553 Rename refused." and never
#                 reach the server, as a server that refuses the rename would.
import re
import socket
import sys
import threading
import time

SERVER = "127.0.0.1"
lock = threading.Lock()
list_count = [0]


def option(name, default):
    for arg in sys.argv[2:]:
        if arg.startswith(name + "="):
            return int(arg.split("=", 1)[1])
    return default


FAIL_LIST = option("fail-list", 0)
CUT_STOR = option("cut-stor", -1)
LAG_LIST_MS = option("lag-list", 0)


def rename_fault():
    for arg in sys.argv[2:]:
        if arg.startswith("fail-rnto="):
            ordinals, name = arg.split("=", 1)[1].split(":", 1)
            return {int(n) for n in ordinals.split(",")}, name.encode()
    return set(), b""


FAIL_RNTO, FAIL_RNTO_NAME = rename_fault()
rnto_count = [0]


def fail_rename_to(line):
    target = line.split(b" ", 1)[1].rstrip(b"\r\n") if b" " in line else b""
    if target != FAIL_RNTO_NAME and not target.endswith(b"/" + FAIL_RNTO_NAME):
        return False
    with lock:
        rnto_count[0] += 1
        return rnto_count[0] in FAIL_RNTO


def no_delay(sock):
    # Small control lines go out at once, as they would without the proxy.
    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    return sock


def pump(src, dst, limit=-1):
    moved = 0
    try:
        while True:
            want = 65536 if limit < 0 else min(65536, limit - moved)
            if want <= 0:
                break
            data = src.recv(want)
            if not data:
                break
            dst.sendall(data)
            moved += len(data)
    except OSError:
        pass
    for s in (src, dst):
        try:
            s.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass


class DataRelay:
    def __init__(self, server_port):
        self.server_port = server_port
        self.listener = socket.socket()
        self.listener.bind((SERVER, 0))
        self.listener.listen(1)
        self.listener.settimeout(30)
        self.port = self.listener.getsockname()[1]
        self.limit = -1
        self.lag_ms = 0
        self.ready = threading.Event()  # the command is known
        self.dropped = False
        threading.Thread(target=self.run, daemon=True).start()

    def run(self):
        try:
            client, _ = self.listener.accept()
            no_delay(client)
        except OSError:
            return
        finally:
            self.listener.close()
        self.ready.wait(30)
        if self.dropped:
            client.close()
            return
        time.sleep(self.lag_ms / 1000.0)
        try:
            server = no_delay(socket.create_connection((SERVER, self.server_port), timeout=30))
        except OSError:
            client.close()
            return
        server.settimeout(None)
        client.settimeout(None)
        threading.Thread(target=pump, args=(server, client), daemon=True).start()
        pump(client, server, self.limit)
        client.close()
        server.close()

    def drop(self):
        self.dropped = True
        self.ready.set()
        try:
            self.listener.close()
        except OSError:
            pass


class Session:
    def __init__(self, client):
        self.client = no_delay(client)
        self.server = no_delay(socket.create_connection((SERVER, int(sys.argv[1]))))
        self.write_lock = threading.Lock()
        self.relay = None
        self.cut = False

    def to_client(self, line):
        with self.write_lock:
            self.client.sendall(line)

    def from_server(self):
        reader = self.server.makefile("rb")
        try:
            for line in reader:
                m = re.match(rb"227 .*\((\d+),(\d+),(\d+),(\d+),(\d+),(\d+)\)", line)
                if m:
                    self.relay = DataRelay(int(m.group(5)) * 256 + int(m.group(6)))
                    p = self.relay.port
                    line = b"227 Entering Passive Mode (127,0,0,1,%d,%d).\r\n" % (p // 256, p % 256)
                elif self.cut and line[3:4] == b" " and line[:1] != b"1":
                    # The upload's final reply.
                    self.cut = False
                    if line[:1] == b"2":
                        line = b"426 Connection closed; transfer aborted.\r\n"
                self.to_client(line)
        except OSError:
            pass
        self.close()

    def from_client(self):
        reader = self.client.makefile("rb")
        try:
            for line in reader:
                verb = line.split(b" ", 1)[0].strip().upper()
                if verb == b"LIST" and FAIL_LIST > 0:
                    with lock:
                        list_count[0] += 1
                        fail = list_count[0] % FAIL_LIST == 0
                    if fail:
                        if self.relay:
                            self.relay.drop()
                            self.relay = None
                        self.to_client(b"425 Can't open data connection.\r\n")
                        continue
                if verb == b"RNTO" and FAIL_RNTO and fail_rename_to(line):
                    self.to_client(b"553 Rename refused.\r\n")
                    continue
                if verb == b"STOR" and CUT_STOR >= 0 and self.relay:
                    self.relay.limit = CUT_STOR
                    self.cut = True
                if verb == b"LIST" and self.relay:
                    self.relay.lag_ms = LAG_LIST_MS
                if verb in (b"LIST", b"NLST", b"RETR", b"STOR", b"APPE") and self.relay:
                    self.relay.ready.set()
                self.server.sendall(line)
        except OSError:
            pass
        self.close()

    def close(self):
        for s in (self.client, self.server):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass


def main():
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind((SERVER, 0))
    listener.listen(128)
    print(listener.getsockname()[1], flush=True)
    while True:
        client, _ = listener.accept()
        try:
            session = Session(client)
        except OSError:
            client.close()
            continue
        threading.Thread(target=session.from_server, daemon=True).start()
        threading.Thread(target=session.from_client, daemon=True).start()


if __name__ == "__main__":
    main()
