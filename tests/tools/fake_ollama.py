#!/usr/bin/env python3
"""A stand-in for a local Ollama server, for the assistant client's tests (not shipped).

  fake_ollama.py --state DIR [--port N]

Listens on 127.0.0.1 only (port N, or a free one) and writes the port to DIR/port once
listening. It stops by itself when DIR/stop appears, or five minutes after it started.

A request for /api/tags is answered by DIR/routes/api_tags.json, /api/generate by
DIR/routes/api_generate.json (the path's "/" as "_", without the first one):
  status     the status code (default 200)
  delay_ms   wait this long before the status line
  chunks     the body, one HTTP chunk per element: a text is sent as it is; {"wait": NAME}
             waits (a minute at most) until DIR/NAME exists
  drop       end the connection after the chunks without the closing empty chunk
Every reply is chunked. The request's bytes as received go to DIR/requests/<route>.bin.
"""
import argparse
import json
import os
import socket
import threading
import time

STARTED = time.monotonic()
LIFETIME = 300


def read_request(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        piece = conn.recv(65536)
        if not piece:
            return None
        data += piece
    head, _, body = data.partition(b"\r\n\r\n")
    length = 0
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            length = int(value.strip())
    while len(body) < length:
        piece = conn.recv(65536)
        if not piece:
            break
        body += piece
    return head + b"\r\n\r\n" + body


def wait_for(state, name):
    limit = time.monotonic() + 60
    while not os.path.exists(os.path.join(state, name)) and time.monotonic() < limit:
        time.sleep(0.02)


def serve(conn, state):
    with conn:
        request = read_request(conn)
        if request is None:
            return
        path = request.split(b" ", 2)[1].decode("latin-1").split("?", 1)[0]
        route = path.strip("/").replace("/", "_")
        os.makedirs(os.path.join(state, "requests"), exist_ok=True)
        with open(os.path.join(state, "requests", route + ".bin"), "wb") as f:
            f.write(request)
        try:
            with open(os.path.join(state, "routes", route + ".json"), encoding="utf-8") as f:
                answer = json.load(f)
        except OSError:
            answer = {"status": 404, "chunks": []}
        time.sleep(answer.get("delay_ms", 0) / 1000)
        status = answer.get("status", 200)
        conn.sendall(("HTTP/1.1 %d Fake\r\nContent-Type: application/json\r\n"
                      "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n" % status).encode())
        for chunk in answer.get("chunks", []):
            if isinstance(chunk, dict):
                wait_for(state, chunk["wait"])
                continue
            data = chunk.encode("utf-8", "surrogateescape")
            if data:
                conn.sendall(b"%x\r\n%s\r\n" % (len(data), data))
        if answer.get("drop"):
            conn.shutdown(socket.SHUT_RDWR)
            return
        conn.sendall(b"0\r\n\r\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--state", required=True)
    parser.add_argument("--port", type=int, default=0)
    args = parser.parse_args()
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", args.port))
    listener.listen(16)
    listener.settimeout(0.1)
    with open(os.path.join(args.state, "port.tmp"), "w") as f:
        f.write(str(listener.getsockname()[1]))
    os.replace(os.path.join(args.state, "port.tmp"), os.path.join(args.state, "port"))
    while not os.path.exists(os.path.join(args.state, "stop")):
        if time.monotonic() - STARTED > LIFETIME:
            break
        try:
            conn, _ = listener.accept()
        except socket.timeout:
            continue
        conn.settimeout(None)
        threading.Thread(target=serve, args=(conn, args.state), daemon=True).start()
    listener.close()


if __name__ == "__main__":
    main()
