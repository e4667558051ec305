#!/usr/bin/env python3
"""A loopback HTTP server that answers every POST with the bytes of one file
as text/xml, for measuring torvexa as a client: the file named in the
request's path under the served folder (POST /usual.xml/soap/ITorvexa gives
usual.xml). Prints "listening on PORT" once it serves; runs until killed.

    bench/canned-answer.py FOLDER
"""
import http.server
import os
import sys


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        self.rfile.read(length)
        name = self.path.lstrip("/").split("/", 1)[0]
        path = os.path.join(self.server.folder, os.path.basename(name))
        try:
            with open(path, "rb") as f:
                body = f.read()
        except OSError:
            self.send_error(404)
            return
        self.send_response(200)
        self.send_header("Content-Type", "text/xml; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def main():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.folder = sys.argv[1]
    print("listening on", server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
