"""The HTTP plumbing the test stand-ins share: quiet handlers that answer JSON, threaded servers,
TLS, and the run that ends when the test closes the stand-in's standard input."""
import http.server
import json
import os
import ssl
import sys
import threading


class QuietHandler(http.server.BaseHTTPRequestHandler):
    """Sends every request, whatever its method, to `handle_any`; keeps connections alive and
    logs nothing (the test's output stays readable)."""

    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        self.handle_any()

    def do_POST(self):
        self.handle_any()

    def do_PUT(self):
        self.handle_any()

    def do_DELETE(self):
        self.handle_any()

    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length else b""

    def send_bytes(self, status, body, headers=None, content_type="application/json"):
        self.send_response(status)
        headers = dict(headers or {})
        if content_type and not any(k.lower() == "content-type" for k in headers):
            headers["Content-Type"] = content_type
        for k, v in headers.items():
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def send_json(self, status, value, headers=None):
        self.send_bytes(status, json.dumps(value).encode(), headers)


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def with_tls(server, cert, key):
    """Makes `server` speak TLS with the certificate chain in `cert` and its key in `key`."""
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    return server


def serve_until_stdin_closes(servers, ready, on_stop=None):
    """Serves on `servers`, prints `ready` as one JSON line, and exits once the test closes our
    standard input (or ends), so that a stand-in never outlives its test."""
    for server in servers:
        threading.Thread(target=server.serve_forever, daemon=True).start()
    print(json.dumps(ready), flush=True)
    sys.stdin.read()
    if on_stop is not None:
        on_stop()
    os._exit(0)
