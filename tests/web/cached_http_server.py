#!/usr/bin/python3
"""A static web server as many static hosts are: each answer may be kept in
the browser's HTTP cache for a while.

cached_http_server.py DIRECTORY CACHE_CONTROL
Serves DIRECTORY on 127.0.0.1 on a free port, every answer with the header
"Cache-Control: CACHE_CONTROL"; prints "Serving HTTP on 127.0.0.1 port N"
once it serves, as python3 -m http.server does.
"""
import functools
import http.server
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    cache_control = ""

    def end_headers(self):
        self.send_header("Cache-Control", self.cache_control)
        super().end_headers()

    def log_message(self, format, *args):
        sys.stderr.write("%s\n" % (format % args))


def main():
    directory, cache_control = sys.argv[1], sys.argv[2]
    Handler.cache_control = cache_control
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Handler, directory=directory))
    print(f"Serving HTTP on 127.0.0.1 port {server.server_address[1]}", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
