#!/usr/bin/env python3
"""A loopback HTTP server that answers every POST with one file's bytes as
text/xml, and holds every twentieth answer (5 %) back for 200 ms, each
connection served by a thread of its own: a service that stalls now and
then, for measuring `torvexa load --rate`. Prints "listening on PORT" once
it serves; runs until killed.

    bench/stalling-answer.py ANSWER_FILE [EVERY [STALL_MS]]
"""
import http.server
import itertools
import sys
import threading
import time


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # The head and the body go out in two writes; without this the second
    # waits for the client's delayed acknowledgement (40 ms).
    disable_nagle_algorithm = True

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        self.rfile.read(length)
        with self.server.lock:
            number = next(self.server.counter)
        if number % self.server.every == 0:
            time.sleep(self.server.stall)
        self.send_response(200)
        self.send_header("Content-Type", "text/xml; charset=utf-8")
        self.send_header("Content-Length", str(len(self.server.answer)))
        self.end_headers()
        self.wfile.write(self.server.answer)

    def log_message(self, *args):
        pass


def main():
    with open(sys.argv[1], "rb") as f:
        answer = f.read()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.answer = answer
    server.every = int(sys.argv[2]) if len(sys.argv) > 2 else 20
    server.stall = (int(sys.argv[3]) if len(sys.argv) > 3 else 200) / 1000.0
    server.counter = itertools.count(1)
    server.lock = threading.Lock()
    print("listening on %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
