#!/usr/bin/env python3
"""Opens N keep-alive connections to 127.0.0.1:PORT, asks one question on each and reads
the answer, then prints "holding" and keeps them open until it is ended."""
import signal
import socket
import sys

port, count = int(sys.argv[1]), int(sys.argv[2])
request = b"GET /bench/json HTTP/1.1\r\nHost: localhost\r\n\r\n"
held = []
for _ in range(count):
    s = socket.create_connection(("127.0.0.1", port), timeout=10)
    s.sendall(request)
    answer = b""
    while b"\r\n\r\n" not in answer:
        piece = s.recv(4096)
        if not piece:
            sys.exit("connection closed before the answer")
        answer += piece
    held.append(s)
print("holding", len(held), flush=True)
signal.pause()
