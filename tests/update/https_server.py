"""A throw-away web server for the update tests.

Serves the files of a folder over HTTPS (or plain HTTP without a
certificate) on a free loopback port, which it prints as its first line.
Besides plain files it knows three special paths:
  /chunked/NAME        the file NAME sent chunked, with no length announced
  /redirect-http/NAME  a redirect to NAME on a plain http address
  /redirect/NAME       a redirect to NAME on this same server
  /slow/NAME           the file NAME chunked, a small piece every 50 ms
"""

import http.server
import os
import ssl
import sys
import time


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def read(self, name):
        path = os.path.join(self.server.folder, os.path.basename(name))
        try:
            with open(path, "rb") as f:
                return f.read()
        except OSError:
            return None

    def reply(self, status, body, headers=()):
        self.send_response(status)
        for key, value in headers:
            self.send_header(key, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def redirect(self, location):
        self.reply(302, b"", [("Location", location)])

    def do_GET(self):
        path = self.path
        port = self.server.server_address[1]
        scheme = "https" if self.server.secure else "http"
        if path.startswith("/redirect-http/"):
            return self.redirect("http://127.0.0.1:%d/%s" % (port, path[len("/redirect-http/"):]))
        if path.startswith("/redirect/"):
            return self.redirect("%s://127.0.0.1:%d/%s" % (scheme, port, path[len("/redirect/"):]))
        slow = path.startswith("/slow/")
        chunked = slow or path.startswith("/chunked/")
        body = self.read(path.split("/")[-1] if chunked else path)
        if body is None:
            return self.reply(404, b"not here")
        if not chunked:
            return self.reply(200, body)
        self.send_response(200)
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        step = 1024 if slow else 4096
        for start in range(0, len(body), step):
            piece = body[start:start + step]
            try:
                self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
                self.wfile.flush()
            except OSError:
                return
            if slow:
                time.sleep(0.05)
        self.wfile.write(b"0\r\n\r\n")


def main():
    folder = sys.argv[1]
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.folder = folder
    server.secure = len(sys.argv) > 3
    if server.secure:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[2], sys.argv[3])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
