#!/usr/bin/env python3
"""A stand-in for the compile-and-storage server, for tests only.

Listens on 127.0.0.1 (a free port, or the one given), keeps projects in memory and serves
  GET /v1/health, GET /v1/projects, GET|PUT|DELETE /v1/projects/{id}, POST /v1/compile
(the compile call runs the local TeX engine). Tests steer it through /_control/...:
  POST /_control/script   {"method"?, "path"?, "times"?, "status"?, "body"? (text), "json"?,
                           "body_base64"? (raw bytes), "repeat"? n (the body n times over),
                           "headers"? {...},
                           "header_list"? [[name, value], ...] (sent exactly so, nothing added),
                           "action"? "hang"|"head_then_hang"|"close_mid_body"|"close"|"hold"|"flood"|
                           "drop_reply"}
                          the next matching request(s) get this reply instead of the normal one;
                          "hold" waits for /_control/release and then gives the normal reply;
                          "drop_reply" does the request's work (an upload is stored) and hangs
                          up without a byte of the answer;
                          "flood" sends the status and then the body over and over (no length
                          given, or "declared_length" when set) until the client hangs up, or
                          for 60 s at most
  POST /_control/reset    forgets projects, scripts and the request log
  POST /_control/release  lets go of every held connection now: "hang" closes it unanswered,
                          "hold" answers it
  POST /_control/project  stores a project as given {"id","name","main_file","updated_at","files"}
  GET  /_control/requests the log of API requests: method, path, headers, header_list (every
                          line in order, names in lower case), body
With --tls-cert and --tls-key a second, TLS listener serves the same state.
With --session-secret-file (the identity-provider stand-in's signing secret, hex) the API calls
accept only a bearer token that is a session token of that provider, signed and not expired.
Prints one JSON line {"http": port, "https": port or null} when ready; exits when its standard
input closes, so it never outlives the test that started it.
"""
import argparse
import base64
import hashlib
import hmac
import io
import json
import os
import shutil
import subprocess
import tempfile
import threading
import time

from stand_in_http import QuietHandler, Server, serve_until_stdin_closes, with_tls

LOCK = threading.Lock()
STATE = {"projects": {}, "scripts": [], "log": []}
STOP = threading.Event()
RELEASES = [0]  # bumped by /_control/release: held connections started before it let go
SESSION_SECRET = None  # bytes: check bearer tokens as the identity provider's session tokens


def session_token_problem(token):
    """Why `token` is not a live session token of the provider, or None when it is one."""
    parts = token.split(".")
    if len(parts) != 3:
        return "not a JWT"
    signed = (parts[0] + "." + parts[1]).encode()
    expected = base64.urlsafe_b64encode(hmac.new(SESSION_SECRET, signed, hashlib.sha256).digest()).rstrip(b"=")
    if not hmac.compare_digest(expected, parts[2].encode()):
        return "bad signature"
    try:
        claims = json.loads(base64.urlsafe_b64decode(parts[1] + "=" * (-len(parts[1]) % 4)))
    except (ValueError, json.JSONDecodeError):
        return "unreadable claims"
    if not claims.get("sid") or not claims.get("sub"):
        return "not a session token"
    if claims.get("exp", 0) <= time.time():
        return "expired"
    return None


def now_ms():
    return int(time.time() * 1000)


def project_summary(p):
    size = sum(len(base64.b64decode(f["content"])) for f in p["files"])
    return {"id": p["id"], "name": p["name"], "updated_at": p["updated_at"],
            "file_count": len(p["files"]), "size": size}


def wire_files(files):
    out = []
    for f in files:
        if isinstance(f, list):
            out.append({"path": f[0], "content": f[1]})
        else:
            out.append({"path": f["path"], "content": f["content"]})
    return out


def compile_project(request):
    engine = request.get("engine", "pdflatex")
    if engine not in ("pdflatex", "xelatex", "lualatex"):
        return 400, {"error": "unknown engine " + str(engine)}
    main = request.get("main", "main.tex")
    workdir = tempfile.mkdtemp(prefix="stand-in-job-")
    try:
        for f in wire_files(request.get("files", [])):
            target = os.path.join(workdir, f["path"])
            os.makedirs(os.path.dirname(target), exist_ok=True)
            with open(target, "wb") as out:
                out.write(base64.b64decode(f["content"]))
        source = os.path.join(workdir, main)
        folder, name = os.path.split(source)
        stem = name[:name.rfind(".")] if "." in name[1:] else name
        env = dict(os.environ, max_print_line="10000")
        started = time.time()
        timed_out = False
        try:
            subprocess.run([engine, "-interaction=nonstopmode", "-file-line-error", "-synctex=1", name],
                           cwd=folder, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=120)
        except subprocess.TimeoutExpired:
            timed_out = True
        reply = {"workdir": workdir, "timed_out": timed_out,
                 "duration_ms": int((time.time() - started) * 1000)}
        log_path = os.path.join(folder, stem + ".log")
        if os.path.exists(log_path):
            with open(log_path, "rb") as f:
                reply["log"] = f.read().decode("utf-8", "replace")
        pdf_path = os.path.join(folder, stem + ".pdf")
        if os.path.exists(pdf_path):
            with open(pdf_path, "rb") as f:
                reply["pdf"] = base64.b64encode(f.read()).decode()
        synctex_path = os.path.join(folder, stem + ".synctex.gz")
        if os.path.exists(synctex_path):
            with open(synctex_path, "rb") as f:
                reply["synctex"] = base64.b64encode(f.read()).decode()
        return 200, reply
    finally:
        shutil.rmtree(workdir, ignore_errors=True)


class Handler(QuietHandler):
    # --- scripted replies -------------------------------------------------------------------

    def hang(self):
        # Holds the connection without answering until the client gives up or the server stops.
        self.close_connection = True
        self.hold()

    def hold(self):
        # Waits for a release, the server's end, or two minutes.
        deadline = time.time() + 120
        released = RELEASES[0]
        while not STOP.is_set() and time.time() < deadline and RELEASES[0] == released:
            time.sleep(0.05)

    def flood(self, rule):
        # A reply that never ends: bounded by the client hanging up, 60 s, or 8 GiB.
        self.close_connection = True
        self.send_response(rule.get("status", 200))
        if "declared_length" in rule:
            self.send_header("Content-Length", str(rule["declared_length"]))
        self.send_header("Content-Type", "application/json")
        self.end_headers()
        piece = (rule.get("body") or '{"filler":"' + "x" * 65000 + '",').encode()
        deadline = time.time() + 60
        sent = 0
        try:
            while not STOP.is_set() and time.time() < deadline and sent < (8 << 30):
                self.wfile.write(piece)
                sent += len(piece)
        except OSError:
            pass

    def drop_reply(self, path, body):
        # The work is done, the answer is lost on its way: nothing of it reaches the client.
        self.close_connection = True
        answer, self.wfile = self.wfile, io.BytesIO()
        try:
            self.api(path, body)
        finally:
            self.wfile = answer

    def run_script(self, rule):
        action = rule.get("action")
        if action == "hang":
            return self.hang()
        if action == "flood":
            return self.flood(rule)
        if action == "close":
            self.close_connection = True
            return
        status = rule.get("status", 200)
        headers = rule.get("headers", {})
        if "json" in rule:
            body = json.dumps(rule["json"]).encode()
        elif "body_base64" in rule:
            body = base64.b64decode(rule["body_base64"])
        else:
            body = rule.get("body", "").encode()
        body = body * rule.get("repeat", 1)
        if action in ("head_then_hang", "close_mid_body"):
            self.send_response(status)
            for k, v in headers.items():
                self.send_header(k, v)
            self.send_header("Content-Length", str(len(body) + 1000))
            self.end_headers()
            self.wfile.write(body)
            self.wfile.flush()
            self.close_connection = True
            if action == "head_then_hang":
                self.hang()
            return
        if "header_list" in rule:
            # Header lines exactly in this order, names repeated as given; values go out as Latin-1.
            self.send_response(status)
            for k, v in rule["header_list"]:
                self.send_header(k, v)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        self.send_bytes(status, body, headers, content_type=None if "body" in rule else "application/json")

    # --- dispatch ---------------------------------------------------------------------------

    def handle_any(self):
        body = self.read_body()
        path = self.path
        if path.startswith("/_control/"):
            return self.control(path, body)
        with LOCK:
            STATE["log"].append({"method": self.command, "path": path,
                                 "headers": {k.lower(): v for k, v in self.headers.items()},
                                 "header_list": [[k.lower(), v] for k, v in self.headers.items()],
                                 "body": body.decode("utf-8", "replace")})
            rule = None
            for r in STATE["scripts"]:
                if r.get("method", self.command) == self.command and r.get("path", path) == path:
                    rule = r
                    break
            if rule is not None:
                rule["times"] = rule.get("times", 1) - 1
                if rule["times"] <= 0:
                    STATE["scripts"].remove(rule)
        if rule is not None and rule.get("action") == "hold":
            self.hold()
        elif rule is not None and rule.get("action") == "drop_reply":
            return self.drop_reply(path, body)
        elif rule is not None:
            return self.run_script(rule)
        try:
            return self.api(path, body)
        except (ValueError, KeyError, TypeError, AttributeError) as e:
            return self.send_json(400, {"error": "bad request: " + repr(e)})

    def control(self, path, body):
        with LOCK:
            if path == "/_control/script":
                STATE["scripts"].append(json.loads(body))
                return self.send_json(200, {})
            if path == "/_control/release":
                RELEASES[0] += 1
                return self.send_json(200, {})
            if path == "/_control/reset":
                STATE["projects"].clear()
                STATE["scripts"].clear()
                STATE["log"].clear()
                return self.send_json(200, {})
            if path == "/_control/project":
                p = json.loads(body)
                p["files"] = wire_files(p.get("files", []))
                STATE["projects"][p["id"]] = p
                return self.send_json(200, {})
            if path == "/_control/requests":
                return self.send_json(200, STATE["log"])
        self.send_json(404, {"error": "no such control"})

    def api(self, path, body):
        path = path.split("?", 1)[0]
        if self.command == "GET" and path == "/v1/health":
            engines = [e for e in ("pdflatex", "xelatex", "lualatex") if shutil.which(e)]
            return self.send_json(200, {"version": "1.0", "engines": engines})
        auth = self.headers.get("Authorization", "")
        if not auth.startswith("Bearer ") or auth == "Bearer ":
            return self.send_json(401, {"error": "missing token"})
        if SESSION_SECRET is not None:
            problem = session_token_problem(auth[len("Bearer "):])
            if problem:
                return self.send_json(401, {"error": "invalid session token: " + problem})
        if path == "/v1/compile" and self.command == "POST":
            status, reply = compile_project(json.loads(body))
            return self.send_json(status, reply)
        if path == "/v1/projects" and self.command == "GET":
            with LOCK:
                return self.send_json(200, [project_summary(p) for p in STATE["projects"].values()])
        if path.startswith("/v1/projects/"):
            pid = path[len("/v1/projects/"):]
            with LOCK:
                project = STATE["projects"].get(pid)
                if self.command == "GET":
                    if project is None:
                        return self.send_json(404, {"error": "not found"})
                    return self.send_json(200, project)
                if self.command == "DELETE":
                    if project is None:
                        return self.send_json(404, {"error": "not found"})
                    del STATE["projects"][pid]
                    return self.send_json(200, {"deleted": pid})
                if self.command == "PUT":
                    upload = json.loads(body)
                    base = upload.get("base_updated_at")
                    if project is not None and base is not None and base != project["updated_at"]:
                        return self.send_json(409, {"error": "conflict", "current": project_summary(project)})
                    updated = now_ms()
                    if project is not None and updated <= project["updated_at"]:
                        updated = project["updated_at"] + 1
                    project = {"id": pid, "name": upload["name"], "main_file": upload.get("main_file"),
                               "updated_at": updated, "files": wire_files(upload["files"])}
                    STATE["projects"][pid] = project
                    return self.send_json(200, project_summary(project))
        self.send_json(404, {"error": "no such call"})


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--tls-cert")
    parser.add_argument("--tls-key")
    parser.add_argument("--session-secret-file")
    args = parser.parse_args()
    if args.session_secret_file:
        global SESSION_SECRET
        with open(args.session_secret_file) as f:
            SESSION_SECRET = bytes.fromhex(f.read().strip())

    servers = [Server(("127.0.0.1", args.port), Handler)]
    tls_port = None
    if args.tls_cert:
        tls = with_tls(Server(("127.0.0.1", 0), Handler), args.tls_cert, args.tls_key)
        servers.append(tls)
        tls_port = tls.server_address[1]
    serve_until_stdin_closes(servers, {"http": servers[0].server_address[1], "https": tls_port}, on_stop=STOP.set)


if __name__ == "__main__":
    main()
