#!/usr/bin/python3
"""A private Radicale contacts server on 127.0.0.1 for tests and benchmarks.

Usage: radicale_peer.py DIR USER PASSWORD [BOOK=COUNT[:NAME] ...]

Writes its configuration, an htpasswd file (bcrypt) and the address books
of USER under DIR (each book with COUNT generated cards), prints the port
on its first line and serves until its standard input closes.
"""
import base64
import http.client
import os
import socket
import sys
import threading

import bcrypt
from radicale import config, server


REPORT_BODY = ('<?xml version="1.0" encoding="utf-8"?><c:addressbook-query xmlns:d="DAV:" '
               'xmlns:c="urn:ietf:params:xml:ns:carddav"><d:prop><c:address-data/></d:prop></c:addressbook-query>')


# The server binds a port of the system's choosing, read back here: a port
# picked free and bound later could be taken meanwhile by a parallel test,
# whose listener this peer would then have reached.
_bound_ports = []
_server_bind = server.ParallelHTTPServer.server_bind


def _recording_bind(self):
    _server_bind(self)
    _bound_ports.append(self.server_address[1])


server.ParallelHTTPServer.server_bind = _recording_bind


def write_book(root, user, book_arg):
    name, _, rest = book_arg.partition("=")
    count, _, display = rest.partition(":")
    folder = os.path.join(root, "collection-root", user, name)
    os.makedirs(folder, exist_ok=True)
    props = '{"tag": "VADDRESSBOOK"' + (', "D:displayname": "%s"' % display if display else "") + "}"
    with open(os.path.join(folder, ".Radicale.props"), "w") as f:
        f.write(props)
    for i in range(int(count)):
        with open(os.path.join(folder, "c%05d.vcf" % i), "w", newline="") as f:
            f.write("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:%s-%05d\r\nFN:Person %d\r\nN:%d;Person;;;\r\n"
                    "EMAIL;TYPE=work:person%d@%s.example\r\nEND:VCARD\r\n" % (name, i, i, i, i, name))


def main():
    base, user, password = sys.argv[1], sys.argv[2], sys.argv[3]
    store = os.path.join(base, "collections")
    os.makedirs(store, exist_ok=True)
    for book_arg in sys.argv[4:]:
        write_book(store, user, book_arg)
    users = os.path.join(base, "users")
    with open(users, "w") as f:
        f.write("%s:%s\n" % (user, bcrypt.hashpw(password.encode(), bcrypt.gensalt(rounds=4)).decode()))
    cfg = os.path.join(base, "radicale.conf")
    with open(cfg, "w") as f:
        f.write("[server]\nhosts = 127.0.0.1:0\ntimeout = 600\n[auth]\ntype = htpasswd\nhtpasswd_filename = %s\n"
                "htpasswd_encryption = bcrypt\ndelay = 0\n[rights]\ntype = owner_only\n"
                "[storage]\nfilesystem_folder = %s\n[web]\ntype = none\n[logging]\nlevel = warning\n"
                % (users, store))
    configuration = config.load([(cfg, False)])
    stop_in, stop_out = socket.socketpair()
    thread = threading.Thread(target=server.serve, args=(configuration, stop_out), daemon=True)
    thread.start()
    while not _bound_ports:
        if not thread.is_alive():
            sys.exit("radicale did not start")
        threading.Event().wait(0.01)
    port = _bound_ports[0]
    for _ in range(500):
        try:
            socket.create_connection(("127.0.0.1", port), timeout=0.1).close()
            break
        except OSError:
            threading.Event().wait(0.01)
    # Radicale reads every card once to build its own cache: done here, so
    # that the first request of a test or benchmark sees a server at rest.
    # On a loaded machine that first read of 10,000 cards can outlast
    # Radicale's default 30 s connection time-out, hence the longer one.
    auth = "Basic " + base64.b64encode(("%s:%s" % (user, password)).encode()).decode()
    for book_arg in sys.argv[4:]:
        conn = http.client.HTTPConnection("127.0.0.1", port)
        conn.request("REPORT", "/%s/%s/" % (user, book_arg.partition("=")[0]), body=REPORT_BODY,
                     headers={"Authorization": auth, "Depth": "1", "Content-Type": "application/xml"})
        conn.getresponse().read()
        conn.close()
    print(port, flush=True)
    sys.stdin.read()
    stop_in.close()
    thread.join(timeout=5)


if __name__ == "__main__":
    main()
