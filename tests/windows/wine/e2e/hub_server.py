#!/usr/bin/env python3
# The hub service and the download site for the Windows end-to-end tests: HTTPS on 127.0.0.1 with
# the build's throwaway test certificate, answers read from a folder at each request, so that a
# test changes what the hub says between two starts of the program.
#   hub_server.py PORT CERT KEY ANSWERS LOG
#     /hub/db/app-api.php?action=<action>&...  ANSWERS/<action>.json as application/json
#     /downloads/<name>                        ANSWERS/<name> as application/zip
# Anything else, or a missing file, is 404. LOG gets one line per event, written at once:
#   listening <port>
#   request <target> api_key=<value of the API_KEY header, or - without one>
#   handshake-failed <reason>      the TLS handshake did not complete
#   no-request                     a TLS connection that ended without a request
#   connection-error <reason>      a TLS connection that broke off after the handshake
import http.server
import os
import ssl
import sys
import threading
import urllib.parse

port, cert, key, answers, log_path = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5]
log_lock = threading.Lock()
log_file = open(log_path, "a", encoding="utf-8")


def log(line):
    with log_lock:
        log_file.write(line + "\n")
        log_file.flush()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        log(f"request {self.path} api_key={self.headers.get('API_KEY', '-')}")
        url = urllib.parse.urlsplit(self.path)
        name = None
        content_type = "application/json"
        if url.path == "/hub/db/app-api.php":
            action = urllib.parse.parse_qs(url.query).get("action", [""])[0]
            if action.isalnum():
                name = action + ".json"
        elif url.path.startswith("/downloads/"):
            name = os.path.basename(url.path)
            content_type = "application/zip"
        path = os.path.join(answers, name) if name else None
        if not path or not os.path.isfile(path):
            self.answer(404, b"Not Found", "text/plain")
            return
        with open(path, "rb") as f:
            self.answer(200, f.read(), content_type)

    def answer(self, status, body, content_type):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)
        self.close_connection = True

    def handle(self):
        # A connection whose first read ends at once carried no request.
        self.raw_requestline = b""
        super().handle()

    def handle_one_request(self):
        super().handle_one_request()
        if not self.raw_requestline:
            log("no-request")

    def log_message(self, format, *args):
        pass


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self):
        super().__init__(("127.0.0.1", port), Handler)
        self.tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self.tls.load_cert_chain(cert, key)

    # The handshake runs on the connection's own thread: a client that stalls holds up no other.
    def finish_request(self, request, client_address):
        request.settimeout(20)
        try:
            secured = self.tls.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError) as e:
            log(f"handshake-failed {getattr(e, 'reason', None) or e}")
            return
        try:
            super().finish_request(secured, client_address)
        except (ssl.SSLError, OSError) as e:
            log(f"connection-error {getattr(e, 'reason', None) or e}")
        finally:
            secured.close()


server = Server()
log(f"listening {port}")
server.serve_forever()
