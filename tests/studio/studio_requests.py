#!/usr/bin/env python3
"""Malformed and hostile requests thrown at a running studio, which must
answer each with a 4xx (403 without the token) or close the connection,
and be there, answering, afterwards: bad paths, paths that try to name
files, huge headers and lines, bad tokens, bad parameters, bodies past the
limit, and connections that half-close or go silent mid-request. Run under
the sanitizer build too, where the server's own report would show."""
import argparse
import os
import socket
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from StudioSupport import Studio, check, outcome  # noqa: E402

def exchange(port, data, half_close=False, seconds=5.0):
    """Sends the bytes, and returns the status of the answer (0: none, the
    connection closed)."""
    with socket.create_connection(("127.0.0.1", port), timeout=seconds) as s:
        try:
            s.sendall(data)
            if half_close:
                s.shutdown(socket.SHUT_WR)
            answer = b""
            while b"\r\n" not in answer:
                block = s.recv(4096)
                if not block:
                    break
                answer += block
        except (ConnectionResetError, BrokenPipeError, socket.timeout):
            return 0
    parts = answer.split(b" ", 2)
    return int(parts[1]) if len(parts) > 1 and parts[1].isdigit() else 0


def get(path, headers=""):
    return f"GET {path} HTTP/1.1\r\nHost: 127.0.0.1\r\n{headers}Connection: close\r\n\r\n".encode()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--orvane", required=True)
    parser.add_argument("--examples", required=True)
    arguments = parser.parse_args()
    studio = Studio(arguments.orvane, arguments.examples)
    port, token = studio.port, studio.token
    good = f"token={token}"
    try:
        refused = [
            ("no token", get("/")),
            ("a wrong token", get("/api/state?token=" + "f" * 64)),
            ("a token one short", get("/api/state?token=" + token[:-1])),
            ("the token with more after it", get(f"/api/state?token={token}0")),
            ("the token in a wrong cookie", get("/api/state", f"Cookie: orvane_studio_1={token}\r\n")),
            ("a file named without the token", get("/../../etc/passwd")),
        ]
        for what, request in refused:
            check(exchange(port, request) == 403, f"403 for {what}")
        client_errors = [
            ("a path that climbs out", get(f"/page/../../../../etc/passwd?{good}")),
            ("an encoded path that climbs out", get(f"/page/%2e%2e%2f%2e%2e%2fetc%2fpasswd?{good}")),
            ("a page file that does not exist", get(f"/page/secret.js?{good}")),
            ("a path of no route", get(f"/hint.orv?{good}")),
            ("an unknown glyph", get(f"/api/glyph?glyph=nosuchglyph&size=12&{good}")),
            ("a size out of range", get(f"/api/glyph?glyph=H&size=100000&{good}")),
            ("a size that is no number", get(f"/api/glyph?glyph=H&size=-3&{good}")),
            ("a wrong interpreter", get(f"/api/glyph?glyph=H&size=12&interpreter=38&{good}")),
            ("a wrong rendering", get(f"/api/glyph?glyph=H&size=12&render=%00%ff&{good}")),
            ("too many glyphs", get(f"/api/bitmaps?glyphs={','.join(['1'] * 100)}&sizes=12&{good}")),
            ("a glyph past the font", get(f"/api/bitmaps?glyphs=65535&sizes=12&{good}")),
            ("a huge header", get(f"/api/state?{good}", "X-Filler: " + "a" * 100000 + "\r\n")),
            ("a huge request line", get(f"/api/state?{good}&x=" + "b" * 100000)),
            ("a thousand headers", get(f"/api/state?{good}", "".join(f"X-{i}: {i}\r\n" for i in range(1000)))),
            ("a body past the limit", f"POST /api/write?{good} HTTP/1.1\r\nHost: x\r\nContent-Length: 100000000\r\n\r\n".encode() + b"x" * 65536),
            ("a request line that is no HTTP", b"HELLO THERE\r\n\r\n"),
            ("a bad version", f"GET /api/state?{good} HTTP/9.9\r\n\r\n".encode()),
        ]
        for what, request in client_errors:
            status = exchange(port, request)
            check(status == 0 or 400 <= status < 500, f"4xx (or a closed connection) for {what}: {status}")
        for what, request in [("half-closed after a partial request line", b"GET /api/st"),
                              ("half-closed mid-headers", f"GET /api/state?{good} HTTP/1.1\r\nHost: x\r\n".encode()),
                              ("half-closed with nothing sent", b""),
                              ("a chunked body that stops", f"POST /api/write?{good} HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nfff\r\nab".encode())]:
            status = exchange(port, request, half_close=True)
            check(status == 0 or 400 <= status < 500, f"{what}: {status}")
        # Connections that say nothing, left open while the server goes on.
        silent = [socket.create_connection(("127.0.0.1", port)) for _ in range(20)]
        for s in silent[:10]:
            s.sendall(b"GET /api/state HTTP/1.1\r\n")
        began = time.monotonic()
        check(exchange(port, get(f"/api/state?{good}"), seconds=15) == 200, "answers beside 20 silent connections")
        for s in silent:
            s.close()
        # Many at once, bad and good mixed.
        for i in range(200):
            exchange(port, get(f"/api/glyph?glyph={i}&size={i % 80}&{good if i % 3 else 'token=x'}"))
        check(exchange(port, get(f"/api/glyph?glyph=H&size=12&{good}")) == 200, "still answers a good request after all that")
        check(studio.alive(), "the server is still running")
        print(f"took {time.monotonic() - began:.1f} s after the silent connections")
    finally:
        status, rest = studio.stop()
    check(status == 0, f"and ends cleanly on Ctrl-C (status {status})")
    check("AddressSanitizer" not in studio.stderr and "runtime error" not in studio.stderr and "LeakSanitizer" not in studio.stderr,
          "with no sanitizer report" + (": " + studio.stderr[-2000:] if studio.stderr.strip() else ""))
    return outcome()


if __name__ == "__main__":
    sys.exit(main())
