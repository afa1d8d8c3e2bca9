#!/usr/bin/python3
"""An HTTP front for a contacts server in tests: redirects and a proxy.

Usage: dav_redirector.py LOG UPSTREAM OTHER [CERT KEY]

  /hops/N/REST  answers 301 with the relative location /hops/N-1/REST, and
                /hops/0/REST with /REST
  /away/REST    answers 307 with the absolute location OTHER + REST
  anything else is passed to UPSTREAM as it came (method, headers, body)

Every request is logged to LOG as "METHOD PATH yes|no" (whether it carried
an Authorization header). With CERT and KEY it speaks https; a line
"CERT KEY" on its standard input puts that certificate in place for the
connections that follow, as a renewal would. Prints its port on its first
line and serves until its standard input closes.
"""
import http.client
import http.server
import ssl
import sys
import threading
import urllib.parse

LOG, UPSTREAM, OTHER = sys.argv[1], sys.argv[2], sys.argv[3]
lock = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def answer(self, status, headers, body=b""):
        self.send_response(status)
        for k, v in headers:
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def handle_any(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        with lock, open(LOG, "a") as f:
            f.write("%s %s %s\n" % (self.command, self.path, "yes" if self.headers.get("Authorization") else "no"))
        parts = self.path.split("/")
        if len(parts) > 3 and parts[1] == "hops":
            n = int(parts[2])
            rest = "/".join(parts[3:])
            target = "/hops/%d/%s" % (n - 1, rest) if n > 0 else "/" + rest
            return self.answer(301, [("Location", target)])
        if len(parts) > 2 and parts[1] == "away":
            return self.answer(307, [("Location", OTHER + "/".join(parts[2:]))])
        up = urllib.parse.urlsplit(UPSTREAM)
        conn = http.client.HTTPConnection(up.hostname, up.port, timeout=120)
        headers = {k: v for k, v in self.headers.items() if k.lower() not in ("host", "connection")}
        conn.request(self.command, self.path, body=body, headers=headers)
        r = conn.getresponse()
        data = r.read()
        keep = [(k, v) for k, v in r.getheaders()
                if k.lower() not in ("content-length", "connection", "transfer-encoding")]
        conn.close()
        self.answer(r.status, keep, data)

    do_GET = do_PROPFIND = do_REPORT = do_PUT = do_OPTIONS = handle_any


class Server(http.server.ThreadingHTTPServer):
    # The TLS context of the connections to come; None: plain http.
    ctx = None

    def get_request(self):
        sock, addr = self.socket.accept()
        ctx = self.ctx
        if ctx is not None:
            sock = ctx.wrap_socket(sock, server_side=True)
        return sock, addr


def tls_context(cert, key):
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(cert, key)
    return ctx


def main():
    srv = Server(("127.0.0.1", 0), Handler)
    if len(sys.argv) > 5:
        srv.ctx = tls_context(sys.argv[4], sys.argv[5])
    threading.Thread(target=srv.serve_forever, daemon=True).start()
    print(srv.server_address[1], flush=True)
    for line in sys.stdin:
        paths = line.split()
        # A context of its own, put in place at once: no handshake sees a
        # certificate without its key.
        if srv.ctx is not None and len(paths) == 2:
            srv.ctx = tls_context(paths[0], paths[1])
    srv.shutdown()


if __name__ == "__main__":
    main()
