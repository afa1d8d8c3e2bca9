#!/usr/bin/env python3
# An SMTP sink on loopback for the tests: prints its port, then stores every
# message it accepts as <dir>/<n>.eml (the data as received) and <dir>/<n>.json
# (sender, recipients, MAIL and RCPT parameters), and appends every raw line
# of the dialogue to <dir>/raw.log ("C: " from the client, "S: " from us).
# Runs until its standard input closes.
#
# Options: --tls implicit|starttls with --cert/--key (STARTTLS is then
# required before anything else); --user/--password (PLAIN, LOGIN) and
# --token (XOAUTH2) require sign-in; --also-token USER=TOKEN (repeatable)
# lets a further user sign in with XOAUTH2; --password-file PATH takes the password
# from that file at each sign-in (a password changed on the "server");
# --dsn WORD announces DSN with that
# keyword as written (e.g. "dsn"); --smtputf8 announces SMTPUTF8;
# --no-8bitmime hides 8BITMIME; --reject-rcpt N answers 550 to the Nth RCPT;
# --reject-address ADDR (repeatable) answers 550 to RCPT of that address;
# --reject-text TEXT is the text of those 550 answers;
# --max-size N accepts messages of up to N bytes (aiosmtpd's default
# otherwise); --exclude-auth MECH hides a mechanism; --drop-after-data closes the
# connection right after each accepted message; --rset-421 answers RSET with
# 421 and closes the connection.
import argparse
import asyncio
import base64
import errno
import json
import logging
import os
import socket
import ssl
import sys
import warnings

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

ap = argparse.ArgumentParser()
ap.add_argument('out_dir')
ap.add_argument('--tls', choices=['implicit', 'starttls'])
ap.add_argument('--cert')
ap.add_argument('--key')
ap.add_argument('--user')
ap.add_argument('--password')
ap.add_argument('--password-file')
ap.add_argument('--token')
ap.add_argument('--also-token', action='append', default=[])
ap.add_argument('--dsn')
ap.add_argument('--smtputf8', action='store_true')
ap.add_argument('--no-8bitmime', action='store_true')
ap.add_argument('--reject-rcpt', type=int, default=0)
ap.add_argument('--reject-address', action='append', default=[])
ap.add_argument('--reject-text', default='mailbox unavailable here')
ap.add_argument('--max-size', type=int, default=0)
ap.add_argument('--exclude-auth', action='append', default=[])
ap.add_argument('--drop-after-data', action='store_true')
ap.add_argument('--rset-421', action='store_true')
args = ap.parse_args()
# aiosmtpd's deprecation and configuration warnings say nothing about the
# test; the raw log keeps the dialogue.
warnings.simplefilter('ignore')
logging.getLogger('mail.log').setLevel(logging.CRITICAL)
out_dir = args.out_dir
raw_log = open(os.path.join(out_dir, 'raw.log'), 'ab', buffering=0)


def take_params(arg, names):
    """Splits the ESMTP parameters `names` (upper case) out of a MAIL or
    RCPT argument; aiosmtpd knows only SIZE, BODY and SMTPUTF8."""
    words = arg.split(' ')
    kept, taken = [], {}
    for i, w in enumerate(words):
        key = w.split('=', 1)[0].upper()
        if i > 0 and key in names:
            taken[key] = w.split('=', 1)[1] if '=' in w else ''
        else:
            kept.append(w)
    return ' '.join(kept), taken


class LoggingReader:
    def __init__(self, reader):
        self._reader = reader

    def __getattr__(self, name):
        return getattr(self._reader, name)

    async def readuntil(self, *a, **kw):
        line = await self._reader.readuntil(*a, **kw)
        raw_log.write(b'C: ' + line)
        return line

    async def readline(self):
        line = await self._reader.readline()
        raw_log.write(b'C: ' + line)
        return line


class SinkSMTP(SMTP):
    def connection_made(self, transport):
        super().connection_made(transport)
        if not isinstance(self._reader, LoggingReader):
            self._reader = LoggingReader(self._reader)
        self.dsn_mail = {}
        self.rcpt_params = []
        self.rcpt_count = 0

    async def push(self, status):
        text = status if isinstance(status, str) else status.decode('utf-8', 'replace')
        raw_log.write(b'S: ' + text.encode('utf-8', 'replace') + b'\r\n')
        return await super().push(status)

    async def smtp_MAIL(self, arg):
        rest, self.dsn_mail = take_params(arg or '', {'RET', 'ENVID'})
        self.rcpt_params = []
        self.rcpt_count = 0
        return await super().smtp_MAIL(rest)

    async def smtp_RSET(self, arg):
        if args.rset_421:
            await self.push('421 4.3.2 closing this connection')
            self.transport.close()
            return
        return await super().smtp_RSET(arg)

    async def smtp_RCPT(self, arg):
        self.rcpt_count += 1
        if args.reject_rcpt and self.rcpt_count == args.reject_rcpt:
            return await self.push('550 5.1.1 ' + args.reject_text)
        to = (arg or '').partition('<')[2].partition('>')[0].lower()
        if to and to in [a.lower() for a in args.reject_address]:
            return await self.push('550 5.1.1 ' + args.reject_text)
        rest, taken = take_params(arg or '', {'NOTIFY', 'ORCPT'})
        self.rcpt_params.append(taken)
        return await super().smtp_RCPT(rest)

    async def auth_XOAUTH2(self, server, words):
        try:
            raw = base64.b64decode(words[1], validate=True).decode()
            fields = dict(p.split('=', 1) for p in raw.split('\x01') if p)
            tokens = {args.user: args.token or ''}
            tokens.update(p.split('=', 1) for p in args.also_token)
            user = fields.get('user')
            ok = user in tokens and fields.get('auth') == 'Bearer ' + tokens[user]
        except Exception:
            ok = False
        if ok:
            return AuthResult(success=True, handled=False, auth_data=user)
        # The error description travels as a challenge; the client answers
        # with an empty line and gets the final refusal.
        await self.challenge_auth(base64.b64encode(b'{"status":"401"}').decode(), encode_to_b64=False)
        return AuthResult(success=False, handled=False)


class Sink:
    def __init__(self):
        self.n = 0

    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        session.host_name = hostname
        last = responses[-1]
        out = responses[:-1]
        if args.no_8bitmime:
            out = [r for r in out if r[4:].upper() != '8BITMIME']
        if args.dsn:
            out.append('250-' + args.dsn)
        return out + [last]

    async def handle_DATA(self, server, session, envelope):
        self.n += 1
        base = os.path.join(out_dir, str(self.n))
        with open(base + '.eml', 'wb') as f:
            f.write(envelope.original_content or envelope.content)
        with open(base + '.json', 'w') as f:
            json.dump({'from': envelope.mail_from, 'to': envelope.rcpt_tos,
                       'mail_options': envelope.mail_options, 'dsn_mail': server.dsn_mail,
                       'rcpt_params': server.rcpt_params}, f)
        if args.drop_after_data:
            asyncio.get_running_loop().call_soon(server.transport.close)
        return '250 OK queued'


def authenticator(server, session, envelope, mechanism, auth_data):
    if isinstance(auth_data, LoginPassword):
        password = args.password
        if args.password_file:
            with open(args.password_file, encoding='utf-8') as f:
                password = f.read().strip()
        ok = auth_data.login.decode() == args.user and auth_data.password.decode() == password
        return AuthResult(success=ok, handled=False)
    return AuthResult(success=False, handled=False)


context = None
if args.tls:
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(args.cert, args.key)

kwargs = {'enable_SMTPUTF8': args.smtputf8, 'auth_exclude_mechanism': args.exclude_auth}
if args.user:
    kwargs.update(authenticator=authenticator, auth_required=True,
                  auth_require_tls=args.tls == 'starttls')
if args.tls == 'starttls':
    kwargs.update(tls_context=context, require_starttls=True)


class SinkController(Controller):
    def factory(self):
        return SinkSMTP(self.handler, **self.SMTP_kwargs)

    def _trigger_server(self):
        # The readiness probe of aiosmtpd cannot pass a certificate check;
        # the port printed below is only used once the server listens.
        try:
            super()._trigger_server()
        except Exception:
            pass


if args.max_size:
    kwargs['data_size_limit'] = args.max_size

# The port is probed and freed, then bound by the controller: a parallel
# test can take it in between, so a port found taken is probed again.
for attempt in range(20):
    probe = socket.socket()
    probe.bind(('127.0.0.1', 0))
    port = probe.getsockname()[1]
    probe.close()
    controller = SinkController(Sink(), hostname='127.0.0.1', port=port,
                                ssl_context=context if args.tls == 'implicit' else None,
                                server_hostname='localhost', **kwargs)
    try:
        controller.start()
        break
    except OSError as e:
        if e.errno != errno.EADDRINUSE or attempt == 19:
            raise
print(port, flush=True)
try:
    sys.stdin.read()
finally:
    controller.stop()
