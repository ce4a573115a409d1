# A status service of the tests on 127.0.0.1 over HTTPS: answers one form
# post with the status given and keeps the request body.
import http.server
import ssl
import sys

cert, key, status, body_file = sys.argv[1:5]


class Handler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        n = int(self.headers.get("Content-Length", 0))
        with open(body_file, "wb") as f:
            f.write(self.path.encode() + b"\n" + self.rfile.read(n))
        self.send_response(200)
        self.end_headers()
        self.wfile.write(status.encode() + b"\r\n")

    def log_message(self, *args):
        pass


server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
ctx.load_cert_chain(cert, key)
server.socket = ctx.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.timeout = 30
server.handle_request()
