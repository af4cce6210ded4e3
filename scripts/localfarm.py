"""A small site farm for the installed program's checks: serves DIR on 127.0.0.1 at a port of
the system's choice, writes the port to PORTFILE, and stops by itself after SECONDS.
    python3 scripts/localfarm.py DIR PORTFILE [SECONDS]"""
import functools
import http.server
import sys
import time

handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=sys.argv[1])
handler.func.log_message = lambda *args: None
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
with open(sys.argv[2], "w") as portfile:
    portfile.write(str(server.server_address[1]))
server.timeout = 1
end = time.time() + (float(sys.argv[3]) if len(sys.argv) > 3 else 120)
while time.time() < end:
    server.handle_request()
