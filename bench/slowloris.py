#!/usr/bin/env python3
"""Slow-client probe for the mock: holds many half-open connections that
send one header line every few seconds (never finishing the head), and
meanwhile makes ordinary ServiceTest requests on fresh connections. Prints
how many of the ordinary requests were answered with status 200.

Loopback only; bounded in time (about --seconds plus one request timeout).

    bench/slowloris.py --port 8080 --body servicetest.xml
"""
import argparse
import ipaddress
import socket
import sys
import threading
import time

ACTION = '"urn:TorvexaIntf-ITorvexa#ServiceTest"'


def loopback(host):
    try:
        return ipaddress.ip_address(host).is_loopback
    except ValueError:
        return False


def hold_slow_connections(host, port, count, interval, stop, opened):
    """Opens `count` connections and trickles header lines into them until
    `stop` is set; counts the ones the server has closed."""
    sockets = []
    for _ in range(count):
        try:
            s = socket.create_connection((host, port), timeout=2)
            s.sendall(b"POST /soap/ITorvexa HTTP/1.1\r\nHost: " + host.encode() + b"\r\n")
            sockets.append(s)
        except OSError:
            pass
    opened.append(len(sockets))
    line = 0
    while not stop.wait(interval):
        line += 1
        for s in list(sockets):
            try:
                s.sendall(b"X-Slow-%d: x\r\n" % line)
            except OSError:
                sockets.remove(s)
    for s in sockets:
        s.close()


def ordinary_request(host, port, body, timeout):
    """One ServiceTest request on a new connection; its status, 0 when none came."""
    request = (
        "POST /soap/ITorvexa HTTP/1.1\r\nHost: %s\r\nContent-Type: text/xml; charset=utf-8\r\n"
        "SOAPAction: %s\r\nContent-Length: %d\r\nConnection: close\r\n\r\n" % (host, ACTION, len(body))
    ).encode() + body
    try:
        with socket.create_connection((host, port), timeout=timeout) as s:
            s.sendall(request)
            answer = b""
            while b"\r\n" not in answer:
                chunk = s.recv(4096)
                if not chunk:
                    break
                answer += chunk
            parts = answer.split(b" ", 2)
            return int(parts[1]) if len(parts) > 1 and parts[1].isdigit() else 0
    except OSError:
        return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--body", required=True, help="file with the ServiceTest request document")
    parser.add_argument("--connections", type=int, default=200, help="slow connections (default 200)")
    parser.add_argument("--interval", type=float, default=2.0, help="seconds between header lines (default 2)")
    parser.add_argument("--requests", type=int, default=20, help="ordinary requests (default 20)")
    parser.add_argument("--seconds", type=float, default=15.0, help="how long the probe runs (default 15)")
    parser.add_argument("--timeout", type=float, default=5.0, help="time each ordinary request may take (default 5)")
    args = parser.parse_args()
    if not loopback(args.host):
        sys.exit("slowloris.py: only loopback addresses are probed, not " + args.host)
    with open(args.body, "rb") as f:
        body = f.read()

    stop = threading.Event()
    opened = []
    slow = threading.Thread(
        target=hold_slow_connections, args=(args.host, args.port, args.connections, args.interval, stop, opened)
    )
    slow.start()
    time.sleep(1.0)  # let the slow connections settle in first
    answered = 0
    pause = max(0.0, (args.seconds - 1.0) / max(args.requests, 1))
    for _ in range(args.requests):
        if ordinary_request(args.host, args.port, body, args.timeout) == 200:
            answered += 1
        time.sleep(pause)
    stop.set()
    slow.join()
    print("slow connections opened: %d of %d" % (opened[0] if opened else 0, args.connections))
    print("ordinary requests answered: %d of %d" % (answered, args.requests))
    return 0 if answered == args.requests else 1


if __name__ == "__main__":
    sys.exit(main())
