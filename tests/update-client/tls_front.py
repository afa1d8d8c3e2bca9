#!/usr/bin/env python3
"""TLS in front of a plain HTTP test server: tls_front.py CERT KEY BACKEND_PORT PORT_FILE

Listens on 127.0.0.1 (a free port, written to PORT_FILE once listening),
ends TLS with CERT/KEY and copies bytes both ways to 127.0.0.1:BACKEND_PORT.
"""
import socket
import ssl
import sys
import threading


def pump(src, dst):
    try:
        while True:
            data = src.recv(65536)
            if not data:
                break
            dst.sendall(data)
    except OSError:
        pass
    finally:
        for s in (src, dst):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass


def serve(conn, backend_port):
    try:
        back = socket.create_connection(("127.0.0.1", backend_port))
    except OSError:
        conn.close()
        return
    threading.Thread(target=pump, args=(conn, back), daemon=True).start()
    pump(back, conn)


def main():
    cert, key, backend, port_file = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(cert, key)
    srv = socket.socket()
    srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    srv.bind(("127.0.0.1", 0))
    srv.listen(16)
    with open(port_file + ".tmp", "w") as f:
        f.write(str(srv.getsockname()[1]))
    import os
    os.rename(port_file + ".tmp", port_file)
    while True:
        raw, _ = srv.accept()
        try:
            conn = ctx.wrap_socket(raw, server_side=True)
        except (ssl.SSLError, OSError):
            raw.close()
            continue
        threading.Thread(target=serve, args=(conn, backend), daemon=True).start()


if __name__ == "__main__":
    main()
