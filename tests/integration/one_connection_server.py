#!/usr/bin/python3
"""A live channel over HTTP from a provider that allows one connection at a time.

    one_connection_server.py UDPPORT

Serves, on 127.0.0.1 and a free port, the MPEG-TS datagrams that arrive on
127.0.0.1:UDPPORT (a live test stream) to one client at a time, whatever the
path; a request that comes while that client is connected is answered with
403 Forbidden, as such a provider answers one connection more. Prints
"PORT <n>" once it listens and "REFUSED <path>" for each refusal, and ends
when its stdin closes, so that a test that dies leaves no server behind.
"""
import http.server
import os
import queue
import socket
import sys
import threading

lock = threading.Lock()
client = None  # the queue of the client being served, or None


def watch_stdin():
    sys.stdin.read()
    os._exit(0)


def relay(port):
    """Hands every datagram to the client being served; drops them while none is."""
    udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    udp.bind(("127.0.0.1", port))
    while True:
        data = udp.recv(65536)
        with lock:
            target = client
        if target is not None:
            try:
                target.put_nowait(data)
            except queue.Full:
                pass  # a client that does not read loses datagrams, as over UDP


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"  # the body ends when the connection does

    def log_message(self, *args):
        pass

    def do_GET(self):
        global client
        mine = queue.Queue(maxsize=4096)
        with lock:
            busy = client is not None
            if not busy:
                client = mine
        if busy:
            print("REFUSED", self.path, flush=True)
            self.send_response(403)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        try:
            self.send_response(200)
            self.send_header("Content-Type", "video/mp2t")
            self.end_headers()
            while True:
                self.wfile.write(mine.get())
                self.wfile.flush()
        except (BrokenPipeError, ConnectionResetError):
            pass
        finally:
            with lock:
                client = None


if __name__ == "__main__":
    threading.Thread(target=watch_stdin, daemon=True).start()
    threading.Thread(target=relay, args=(int(sys.argv[1]),), daemon=True).start()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    print("PORT", server.server_address[1], flush=True)
    server.serve_forever()
