#!/usr/bin/python3
"""Local servers for the channel-list update tests, on 127.0.0.1 and a free port.

    channel_servers.py http ROOT    HTTP server for the files in ROOT
    channel_servers.py ftp ROOT     anonymous read-only FTP server (pyftpdlib)

Prints "PORT <n>" once it listens and ends when its stdin closes, so that a
test that dies leaves no server behind.

Besides the files, the HTTP server answers:
    /nolm/NAME          NAME without a Last-Modified header
    /redirect/NAME      302 to /NAME
    /redirect-ftp       302 to an ftp:// address (must not be followed)
    /chunked/N          N bytes in chunked encoding, without a length
    /truncated/NAME     announces NAME's length, sends half and closes
    /trickle/NAME       NAME with its Last-Modified, 128 bytes a second
    /garbage/N          200 and random bytes (no media stream), 400 KB a second for N seconds
"""
import http.server
import os
import sys
import threading
import time


def watch_stdin():
    sys.stdin.read()
    os._exit(0)


class Handler(http.server.SimpleHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def end_headers(self):
        if getattr(self, "drop_last_modified", False):
            self._headers_buffer = [h for h in self._headers_buffer if not h.lower().startswith(b"last-modified:")]
        super().end_headers()

    def do_GET(self):
        path = self.path
        if path.startswith("/nolm/"):
            self.drop_last_modified = True
            self.path = path[len("/nolm"):]
            return super().do_GET()
        if path.startswith("/redirect/"):
            return self.redirect(path[len("/redirect"):])
        if path == "/redirect-ftp":
            return self.redirect("ftp://127.0.0.1:1/tv.m3u")
        if path.startswith("/chunked/"):
            return self.chunked(int(path[len("/chunked/"):]))
        if path.startswith("/truncated/"):
            return self.truncated(path[len("/truncated/"):])
        if path.startswith("/trickle/"):
            return self.trickle(path[len("/trickle/"):])
        if path.startswith("/garbage/"):
            return self.garbage(int(path[len("/garbage/"):]))
        return super().do_GET()

    def redirect(self, location):
        self.send_response(302)
        self.send_header("Location", location)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def chunked(self, count):
        self.send_response(200)
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        block = b"x" * 4096
        while count > 0:
            part = block[:min(count, len(block))]
            self.wfile.write(b"%x\r\n%s\r\n" % (len(part), part))
            count -= len(part)
        self.wfile.write(b"0\r\n\r\n")

    def truncated(self, name):
        with open(os.path.join(self.directory, name), "rb") as f:
            data = f.read()
        self.send_response(200)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data[: len(data) // 2])
        self.wfile.flush()
        self.close_connection = True


    def trickle(self, name):
        file_path = os.path.join(self.directory, name)
        with open(file_path, "rb") as f:
            data = f.read()
        self.send_response(200)
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Last-Modified", self.date_time_string(int(os.stat(file_path).st_mtime)))
        self.end_headers()
        try:
            for start in range(0, len(data), 128):
                self.wfile.write(data[start:start + 128])
                self.wfile.flush()
                time.sleep(1)
        except (BrokenPipeError, ConnectionResetError):
            pass
        self.close_connection = True


    def garbage(self, seconds):
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.end_headers()
        end = time.monotonic() + seconds
        try:
            while time.monotonic() < end:
                self.wfile.write(os.urandom(8192))
                self.wfile.flush()
                time.sleep(0.02)
        except (BrokenPipeError, ConnectionResetError):
            pass
        self.close_connection = True


def serve_http(root):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0),
                                             lambda *a, **k: Handler(*a, directory=root, **k))
    print("PORT", server.server_address[1], flush=True)
    server.serve_forever()


def serve_ftp(root):
    import logging
    from pyftpdlib.authorizers import DummyAuthorizer
    from pyftpdlib.handlers import FTPHandler
    from pyftpdlib.servers import FTPServer

    logging.basicConfig(level=logging.CRITICAL)
    authorizer = DummyAuthorizer()
    authorizer.add_anonymous(root)
    handler = FTPHandler
    handler.authorizer = authorizer
    handler.passive_ports = None
    server = FTPServer(("127.0.0.1", 0), handler)
    print("PORT", server.socket.getsockname()[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    threading.Thread(target=watch_stdin, daemon=True).start()
    kind, root = sys.argv[1], sys.argv[2]
    if kind == "http":
        serve_http(root)
    else:
        serve_ftp(root)
