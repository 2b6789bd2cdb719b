#!/usr/bin/env python3
"""A scripted HTTPS server standing in for the online registries in tests.

Listens on 127.0.0.1 only (port 0: the system picks it) and writes the port
to --port-file. Every request is appended to --requests as one JSON line
(method, path, query, headers, body). The replies come from the script file
--script (JSON, read anew for every request, so a test may change it between
requests):

  {"routes": [{"path": "/decl-proxy/login", "method": "POST",
               "body_contains": "...", "status": 200,
               "headers": {"Authorization": "Bearer abc"},
               "body": "..." | "body_file": "name relative to --data",
               "repeat": 3, "delay": 1.5, "mode": "drop"}]}

The first route whose path (without the query), method and body text match
answers ("repeat": the body that many times over); without one the answer is
404. "mode": "drop" closes the connection
without an answer. With --second-port-file the same server listens on a second
port as well (a redirect to another origin); each request records the port it
came to. With --proxy-port-file a CONNECT proxy with basic
authentication (--proxy-user, --proxy-password) runs beside it; it tunnels only
to 127.0.0.1 and records each CONNECT request as well.
"""

import argparse
import base64
import http.server
import json
import os
import select
import socket
import ssl
import threading
import time
import urllib.parse

LOCK = threading.Lock()


def record(path, entry):
    with LOCK:
        with open(path, "a", encoding="utf-8") as f:
            f.write(json.dumps(entry, ensure_ascii=False) + "\n")


def load_script(path):
    try:
        with open(path, "r", encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError):
        return {"routes": []}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "RegistryTest/1.0"

    def log_message(self, fmt, *args):  # quiet
        pass

    def handle_any(self):
        opts = self.server.opts
        parsed = urllib.parse.urlsplit(self.path)
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length > 0 else b""
        text = body.decode("utf-8", errors="replace")
        record(opts.requests, {
            "method": self.command,
            "path": parsed.path,
            "query": parsed.query,
            "headers": {k: v for k, v in self.headers.items()},
            "body": text,
            "port": self.server.server_address[1],
        })
        route = None
        for r in load_script(opts.script).get("routes", []):
            if r.get("path") != parsed.path:
                continue
            if r.get("method") and r["method"] != self.command:
                continue
            if r.get("body_contains") and r["body_contains"] not in text:
                continue
            route = r
            break
        if route is None:
            route = {"status": 404, "body": "not found"}
        if route.get("delay"):
            time.sleep(float(route["delay"]))
        if route.get("mode") == "drop":
            self.close_connection = True
            try:
                self.connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            return
        if "body_file" in route:
            with open(os.path.join(opts.data, route["body_file"]), "rb") as f:
                payload = f.read()
        else:
            payload = route.get("body", "").encode("utf-8")
        payload *= int(route.get("repeat", 1))
        self.send_response(int(route.get("status", 200)))
        for k, v in route.get("headers", {}).items():
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(payload)))
        self.end_headers()
        try:
            self.wfile.write(payload)
        except OSError:
            pass

    do_GET = handle_any
    do_POST = handle_any


class ProxyHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        pass

    def do_CONNECT(self):
        opts = self.server.opts
        auth = self.headers.get("Proxy-Authorization", "")
        expected = "Basic " + base64.b64encode(
            (opts.proxy_user + ":" + opts.proxy_password).encode()).decode()
        host, _, port = self.path.rpartition(":")
        record(opts.requests, {"method": "CONNECT", "path": self.path, "query": "",
                               "headers": {k: v for k, v in self.headers.items()}, "body": "",
                               "authorized": auth == expected})
        if auth != expected:
            self.send_response(407)
            self.send_header("Proxy-Authenticate", 'Basic realm="test"')
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if host not in ("127.0.0.1", "localhost"):
            self.send_response(403)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        try:
            upstream = socket.create_connection(("127.0.0.1", int(port)), timeout=10)
        except OSError:
            self.send_response(502)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        self.send_response(200, "Connection established")
        self.end_headers()
        self.close_connection = True
        sockets = [self.connection, upstream]
        try:
            while True:
                readable, _, _ = select.select(sockets, [], [], 30)
                if not readable:
                    break
                for s in readable:
                    data = s.recv(65536)
                    if not data:
                        return
                    (upstream if s is self.connection else self.connection).sendall(data)
        except OSError:
            pass
        finally:
            upstream.close()


def serve(server):
    threading.Thread(target=server.serve_forever, daemon=True).start()


def write_port(path, port):
    tmp = path + ".tmp"
    with open(tmp, "w") as f:
        f.write(str(port))
    os.rename(tmp, path)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--cert", required=True)
    p.add_argument("--key", required=True)
    p.add_argument("--script", required=True)
    p.add_argument("--data", required=True)
    p.add_argument("--requests", required=True)
    p.add_argument("--port-file", required=True)
    p.add_argument("--second-port-file")
    p.add_argument("--proxy-port-file")
    p.add_argument("--proxy-user", default="")
    p.add_argument("--proxy-password", default="")
    opts = p.parse_args()

    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(opts.cert, opts.key)

    def https_server():
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        server.daemon_threads = True
        server.opts = opts
        server.socket = ctx.wrap_socket(server.socket, server_side=True)
        serve(server)
        return server

    httpd = https_server()
    if opts.second_port_file:
        write_port(opts.second_port_file, https_server().server_address[1])
    if opts.proxy_port_file:
        proxy = http.server.ThreadingHTTPServer(("127.0.0.1", 0), ProxyHandler)
        proxy.daemon_threads = True
        proxy.opts = opts
        serve(proxy)
        write_port(opts.proxy_port_file, proxy.server_address[1])
    write_port(opts.port_file, httpd.server_address[1])
    while True:
        time.sleep(3600)


if __name__ == "__main__":
    main()
