#!/usr/bin/env python3
# An SMTP sink on loopback: prints its port, then stores every envelope it
# receives as <dir>/<n>.json (sender, recipients) and <dir>/<n>.eml (data).
import json
import os
import socket
import sys

from aiosmtpd.controller import Controller

out_dir = sys.argv[1]


class Sink:
    def __init__(self):
        self.n = 0

    async def handle_DATA(self, server, session, envelope):
        self.n += 1
        base = os.path.join(out_dir, str(self.n))
        with open(base + '.eml', 'wb') as f:
            f.write(envelope.original_content or envelope.content)
        with open(base + '.json', 'w') as f:
            json.dump({'from': envelope.mail_from, 'to': envelope.rcpt_tos}, f)
        return '250 OK'


probe = socket.socket()
probe.bind(('127.0.0.1', 0))
port = probe.getsockname()[1]
probe.close()
controller = Controller(Sink(), hostname='127.0.0.1', port=port)
controller.start()
print(port, flush=True)
try:
    sys.stdin.read()  # runs until the test closes our input
finally:
    controller.stop()
