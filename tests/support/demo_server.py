#!/usr/bin/env python3
"""Demo page server on loopback for trying the client without a SCADA server."""
import argparse
import http.server
import socketserver

PAGE = """<!doctype html><html><head><meta charset="utf-8"><title>{t}</title>
<style>body{{font-family:sans-serif;background:{bg};color:#fff;margin:0;padding:2em}}</style></head>
<body><h1>{t}</h1><p>Demo page served from 127.0.0.1. Edit cli.ini beside the executable to point the
client at a real server.</p><p id="clock"></p>
<script>setInterval(function(){{document.getElementById('clock').textContent=new Date().toLocaleTimeString();}},500);</script>
</body></html>"""

PAGES = {"/": ("quorvenix demo", "#1f4e79"), "/win1.html": ("Window 1", "#2e7d32"),
         "/win2.html": ("Window 2", "#8e2424")}


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        title, bg = PAGES.get(self.path, ("Not found", "#555"))
        body = PAGE.format(t=title, bg=bg).encode()
        self.send_response(200 if self.path in PAGES else 404)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--port", type=int, default=0)
    ap.add_argument("--port-file", required=True)
    args = ap.parse_args()
    socketserver.TCPServer.allow_reuse_address = True
    with socketserver.TCPServer(("127.0.0.1", args.port), Handler) as srv:
        with open(args.port_file, "w") as f:
            f.write(str(srv.server_address[1]))
        srv.serve_forever()


if __name__ == "__main__":
    main()
