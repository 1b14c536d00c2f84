#!/usr/bin/env python3
"""HTTPS fixture server for the HTTP client and updater tests (not shipped).

Makes a CA and a server certificate for 127.0.0.1 and localhost (openssl, per run),
then serves <state>/routes over HTTPS on 127.0.0.1 and, for the plain-HTTP tests, over
HTTP on a second port. Once listening it writes <state>/ca.pem, <state>/plain_port and
last <state>/port.

A request for /a/b answers the file routes/a/b. An optional routes/a/b.meta (JSON)
changes the answer:
  status       the status code (default 200, 404 when the file is missing)
  headers      extra response headers, an object
  size         a body of that many zero bytes instead of the file
  piece, delay_ms   write the body in pieces of that size, waiting between them
  cut          announce the whole length but send only this many bytes, then close
Each request's method, headers and body are written to routes/a/b.request (JSON).
"""
import argparse
import http.server
import json
import os
import ssl
import subprocess
import sys
import threading
import time


def make_certificates(state):
    def run(*args):
        subprocess.run(["openssl", *args], check=True, cwd=state,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    run("req", "-x509", "-newkey", "rsa:2048",
        "-nodes", "-days", "2",
        "-subj", "/CN=Corvantix Test CA", "-keyout", "ca.key", "-out", "ca.pem",
        "-addext", "basicConstraints=critical,CA:TRUE",
        "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    run("req", "-newkey", "rsa:2048", "-nodes",
        "-subj", "/CN=127.0.0.1",
        "-keyout", "server.key", "-out", "server.csr")
    with open(os.path.join(state, "server.ext"), "w") as ext:
        ext.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                  "basicConstraints=CA:FALSE\n"
                  "keyUsage=critical,digitalSignature,keyEncipherment\n"
                  "extendedKeyUsage=serverAuth\n")
    run("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
        "-CAcreateserial", "-days", "2", "-sha256", "-extfile", "server.ext",
        "-out", "server.pem")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    routes = ""

    def log_message(self, *args):
        pass

    def answer(self):
        path = self.path.split("?", 1)[0]
        local = os.path.normpath(os.path.join(self.routes, path.lstrip("/")))
        length = int(self.headers.get("Content-Length") or 0)
        body_in = self.rfile.read(length) if length else b""
        if not local.startswith(self.routes):
            self.send_error(403)
            return
        try:
            with open(local + ".request", "w") as record:
                json.dump({"method": self.command,
                           "headers": [[k, v] for k, v in self.headers.items()],
                           "body": body_in.decode("utf-8", "replace")}, record)
        except OSError:
            pass
        meta = {}
        if os.path.isfile(local + ".meta"):
            with open(local + ".meta") as f:
                meta = json.load(f)
        size = meta.get("size")
        body = None
        if size is None:
            if os.path.isfile(local):
                with open(local, "rb") as f:
                    body = f.read()
                size = len(body)
            else:
                meta.setdefault("status", 404)
                body = b"not found"
                size = len(body)
        self.send_response(meta.get("status", 200))
        for name, value in meta.get("headers", {}).items():
            self.send_header(name, value)
        self.send_header("Content-Length", str(size))
        self.end_headers()
        piece = meta.get("piece", 65536)
        delay = meta.get("delay_ms", 0) / 1000.0
        zeros = b"\0" * piece
        sent = 0
        end = min(size, meta.get("cut", size))
        if end < size:
            self.close_connection = True
        try:
            while sent < end:
                n = min(piece, end - sent)
                self.wfile.write(body[sent:sent + n] if body is not None else zeros[:n])
                self.wfile.flush()
                sent += n
                if delay:
                    time.sleep(delay)
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            pass

    do_GET = answer
    do_POST = answer


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--state", required=True)
    state = os.path.abspath(parser.parse_args().state)
    os.makedirs(os.path.join(state, "routes"), exist_ok=True)
    Handler.routes = os.path.join(state, "routes")
    make_certificates(state)

    secure = Server(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    # Wine's TLS (schannel over GnuTLS) speaks up to TLS 1.2.
    context.maximum_version = ssl.TLSVersion.TLSv1_2
    context.load_cert_chain(os.path.join(state, "server.pem"), os.path.join(state, "server.key"))
    secure.socket = context.wrap_socket(secure.socket, server_side=True)
    plain = Server(("127.0.0.1", 0), Handler)
    for server in (secure, plain):
        threading.Thread(target=server.serve_forever, daemon=True).start()

    with open(os.path.join(state, "plain_port.tmp"), "w") as f:
        f.write(str(plain.server_address[1]))
    os.replace(os.path.join(state, "plain_port.tmp"), os.path.join(state, "plain_port"))
    with open(os.path.join(state, "port.tmp"), "w") as f:
        f.write(str(secure.server_address[1]))
    os.replace(os.path.join(state, "port.tmp"), os.path.join(state, "port"))
    # Ends with its parent: standard input closes when the test run ends.
    sys.stdin.read()


if __name__ == "__main__":
    main()
