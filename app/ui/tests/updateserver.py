#!/usr/bin/python3
"""A test update server over HTTPS on 127.0.0.1.

Serves the files of a folder: "/process.php" answers with the folder's "feed.xml", any other path
with the file of that name. Appends one JSON line per request to the log and writes its port to
the port file.
"""
import argparse
import json
import os
import ssl
import urllib.parse
from http.server import BaseHTTPRequestHandler, HTTPServer

parser = argparse.ArgumentParser()
parser.add_argument("--cert", required=True)
parser.add_argument("--key", required=True)
parser.add_argument("--port-file", required=True)
parser.add_argument("--log", required=True)
parser.add_argument("--folder", required=True)
args = parser.parse_args()


class Handler(BaseHTTPRequestHandler):
    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        with open(args.log, "a", encoding="utf-8") as log:
            log.write(json.dumps({"path": url.path, "query": dict(urllib.parse.parse_qsl(url.query)),
                                  "agent": self.headers.get("User-Agent"),
                                  "accept": self.headers.get("Accept")}) + "\n")
        name = "feed.xml" if url.path == "/process.php" else os.path.basename(url.path)
        path = os.path.join(args.folder, name)
        if not name or not os.path.isfile(path):
            self.send_error(404)
            return
        with open(path, "rb") as f:
            data = f.read()
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def log_message(self, *unused):
        pass


server = HTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(args.cert, args.key)
server.socket = context.wrap_socket(server.socket, server_side=True)
with open(args.port_file + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
os.rename(args.port_file + ".tmp", args.port_file)
server.serve_forever()
