#!/usr/bin/python3
"""A test endpoint for error reports over HTTPS on 127.0.0.1.

Answers every offer (GET /error.php) with the given text and every upload (POST /error.php) with
"Received <n>"; appends one JSON line per request to the log. Writes its port to the port file.
"""
import argparse
import email.parser
import email.policy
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
parser.add_argument("--answer", default="Accept")
args = parser.parse_args()
uploads = 0

def record(entry):
    with open(args.log, "a", encoding="utf-8") as log:
        log.write(json.dumps(entry) + "\n")

class Handler(BaseHTTPRequestHandler):
    def reply(self, body):
        data = body.encode()
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        record({"method": "GET", "path": url.path, "query": dict(urllib.parse.parse_qsl(url.query)),
                "agent": self.headers.get("User-Agent")})
        self.reply(args.answer)

    def do_POST(self):
        global uploads
        body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(
            b"Content-Type: " + self.headers.get("Content-Type").encode() + b"\r\n\r\n" + body)
        fields = {}
        for part in message.iter_parts():
            raw = part.get_payload(decode=True).decode()
            fields[part.get_param("name", header="content-disposition")] = urllib.parse.unquote(raw)
        uploads += 1
        record({"method": "POST", "path": self.path, "fields": fields, "agent": self.headers.get("User-Agent")})
        self.reply("Received %d" % uploads)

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
