#!/usr/bin/env python3
# A faulty SMTP peer for the tests; prints its port and runs until its
# standard input closes.
#
#   --stall STEP --upstream PORT --cert C --key K
#       Implicit TLS towards the client, clear text to the sink on PORT; the
#       dialogue is passed on line by line until STEP, then nothing more
#       moves: "greeting" withholds the server's greeting, "ehlo", "auth",
#       "mail", "rcpt" hold the client's first such command, "data" holds
#       the final "." of the message. With --stall-file PATH, that file is
#       created once the dialogue stalls.
#   --drop-answer --upstream PORT --cert C --key K
#       The same passing on, until the final "." of the message: that still
#       reaches the sink, but its answer does not reach the client; the
#       client's connection is closed as soon as the sink answered (the
#       message is delivered, the client cannot know).
#   --inject
#       A clear-text server that offers STARTTLS and sends a forged reply
#       right behind its "220" to STARTTLS, before any handshake.
import argparse
import asyncio
import ssl
import sys

ap = argparse.ArgumentParser()
ap.add_argument('--stall')
ap.add_argument('--upstream', type=int)
ap.add_argument('--cert')
ap.add_argument('--key')
ap.add_argument('--inject', action='store_true')
ap.add_argument('--stall-file')
ap.add_argument('--drop-answer', action='store_true')
args = ap.parse_args()


async def hold(reader):
    while await reader.read(4096):
        pass


async def proxy(creader, cwriter):
    ureader, uwriter = await asyncio.open_connection('127.0.0.1', args.upstream)
    stalled = asyncio.Event()
    dropping = asyncio.Event()

    def stall():
        stalled.set()
        if args.stall_file:
            open(args.stall_file, 'w').close()

    async def down():
        first = True
        while True:
            data = await ureader.read(4096)
            if not data:
                break
            if first and args.stall == 'greeting':
                stall()
            first = False
            if dropping.is_set():
                cwriter.transport.abort()
                break
            if not stalled.is_set():
                cwriter.write(data)
                await cwriter.drain()

    async def up():
        in_data = False
        while True:
            line = await creader.readline()
            if not line:
                break
            verb = line.split(b' ')[0].strip().upper().decode('ascii', 'replace')
            if in_data:
                if line == b'.\r\n':
                    in_data = False
                    if args.stall == 'data':
                        stall()
                    if args.drop_answer:
                        dropping.set()
            elif verb == 'DATA':
                in_data = True
            elif args.stall and verb == args.stall.upper():
                stall()
            if not stalled.is_set():
                uwriter.write(line)
                await uwriter.drain()

    await asyncio.gather(down(), up(), return_exceptions=True)
    cwriter.close()
    uwriter.close()


async def inject(reader, writer):
    writer.write(b'220 faulty ESMTP\r\n')
    await writer.drain()
    while True:
        line = await reader.readline()
        if not line:
            break
        verb = line.strip().upper()
        if verb.startswith(b'EHLO'):
            writer.write(b'250-faulty\r\n250-AUTH PLAIN\r\n250 STARTTLS\r\n')
        elif verb == b'STARTTLS':
            writer.write(b'220 go ahead\r\n250-forged\r\n250 AUTH PLAIN\r\n')
        else:
            writer.write(b'502 no\r\n')
        await writer.drain()
    writer.close()


async def main():
    # The system picks the port as the server binds it: a port probed and
    # freed first could be taken by a parallel test before the bind.
    if args.inject:
        server = await asyncio.start_server(inject, '127.0.0.1', 0)
    else:
        ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        ctx.load_cert_chain(args.cert, args.key)
        server = await asyncio.start_server(proxy, '127.0.0.1', 0, ssl=ctx)
    port = server.sockets[0].getsockname()[1]
    print(port, flush=True)
    loop = asyncio.get_running_loop()
    await loop.run_in_executor(None, sys.stdin.read)
    server.close()


asyncio.run(main())
