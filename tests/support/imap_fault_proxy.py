#!/usr/bin/env python3
# A faulty IMAP peer for the tests: implicit TLS towards the client, clear
# text to a server on 127.0.0.1:PORT; prints its port and runs until its
# standard input closes. Every client command is appended to the log file
# (one line each, LOGIN arguments masked), its tag followed by "@" and the
# number of the client connection it came on ("K3@2 SELECT INBOX").
#
#   --upstream PORT --cert C --key K --log FILE
#   --garble-preview     FETCH answers to a command that asks for a body
#                        preview (BODY.PEEK[1]<...>) cannot be read
#   --garble-seq N       the answer for sequence number N cannot be read
#                        when the command asks for ENVELOPE
#   --drop VERB          the first command of the proxy's life with that
#                        verb (FETCH also stands for UID FETCH, IDLE...)
#                        closes both connections instead of reaching the
#                        server
#   --drop-line TEXT     the same for the first command whose line holds
#                        TEXT
#   --drop-every-line TEXT
#                        every command whose line holds TEXT closes both
#                        connections (a server that dies on each of them)
#   --drop-answer VERB   the first command of the proxy's life with that
#                        verb reaches the server, which runs it, but its
#                        tagged answer closes both connections instead of
#                        reaching the client (a link lost before the OK)
#   --refuse VERB        every command with that verb is answered BAD by
#                        the proxy and never reaches the server (a server
#                        that does not know the command)
#   --stall VERB         the first command of the proxy's life with that
#                        verb never reaches the server and gets no answer:
#                        the connection stays open, silent, until the
#                        client closes it
#   --stall-line TEXT    the same for the first command whose line holds
#                        TEXT
#   --trickle SECONDS    every line from the server is held back SECONDS
#                        (a slow link that never stalls)
#   --garble-idle        the first IDLE of the proxy's life gets, right
#                        after the server's continuation, a line that is
#                        no IMAP response at all (an empty one)
#   --keepalive SECONDS  while the client waits in IDLE, an untagged
#                        "* OK Still here" every SECONDS, as some servers do
#   --bodiless           FETCH answers to a command that asks for the
#                        whole message (RFC822) come without it: the
#                        message's literal is cut out, the other items stay
#   --faults KIND SEED COUNT SPAN
#                        COUNT faults at byte offsets of the server's
#                        answers (counted over all connections together)
#                        drawn by SEED between SPAN/10 and SPAN: KIND
#                        "drop" closes both connections at that byte
#                        (inside a literal as well), "garble" puts a line
#                        no client can read at the next line boundary
#   --before TEXT CMD    the first client command whose line holds TEXT
#                        waits until the command line CMD (split as a shell
#                        would, run without one) has run, then goes on to
#                        the server: a change made by someone else at that
#                        exact moment
import argparse
import asyncio
import os
import re
import shlex
import ssl
import subprocess
import sys

ap = argparse.ArgumentParser()
ap.add_argument('--upstream', type=int, required=True)
ap.add_argument('--cert', required=True)
ap.add_argument('--key', required=True)
ap.add_argument('--log', required=True)
ap.add_argument('--garble-preview', action='store_true')
ap.add_argument('--garble-seq', type=int)
ap.add_argument('--drop')
ap.add_argument('--drop-line')
ap.add_argument('--drop-every-line')
ap.add_argument('--drop-answer')
ap.add_argument('--stall')
ap.add_argument('--refuse')
ap.add_argument('--stall-line')
ap.add_argument('--garble-idle', action='store_true')
ap.add_argument('--keepalive', type=float)
ap.add_argument('--trickle', type=float)
ap.add_argument('--bodiless', action='store_true')
ap.add_argument('--before', nargs=2, metavar=('TEXT', 'CMD'))
ap.add_argument('--faults', nargs=4, metavar=('KIND', 'SEED', 'COUNT', 'SPAN'))
args = ap.parse_args()

# The offsets still to strike, smallest first, and the bytes the server
# has sent so far.
fault_at = []
if args.faults:
    import random
    kind, seed, count, span = args.faults[0], int(args.faults[1]), int(args.faults[2]), int(args.faults[3])
    assert kind in ('drop', 'garble')
    rng = random.Random(seed)
    fault_at = sorted(rng.randint(span // 10, span) for _ in range(count))
sent_down = 0

LITERAL = re.compile(rb'\{(\d+)\+?\}\r\n$')
FETCH_ANSWER = re.compile(rb'^\* (\d+) FETCH \(')
dropped = False
answer_dropped = False
stalled = False
idle_garbled = False
before_done = False


connections = 0


def log(line, connection):
    text = line.rstrip(b'\r\n').decode('utf-8', 'replace')
    parts = text.split(' ')
    if len(parts) > 2 and parts[1].upper() == 'LOGIN':
        parts = parts[:2] + ['***']
    parts[0] += '@%d' % connection
    text = ' '.join(parts)
    with open(args.log, 'a') as f:
        f.write(text + '\n')


def spoils(command, line):
    m = FETCH_ANSWER.match(line)
    if not m or b'FETCH' not in command.upper():
        return False
    if args.garble_preview and b'BODY.PEEK[1]<' in command:
        return True
    return args.garble_seq is not None and int(m.group(1)) == args.garble_seq and b'ENVELOPE' in command


async def without_message(line, reader):
    """The FETCH answer `line` starts without its RFC822 item: the literal
    is read and dropped, the rest of the answer joins what came before."""
    at = line.find(b'RFC822 {')
    literal = LITERAL.search(line)
    if at < 0 or not literal:
        return line
    await reader.readexactly(int(literal.group(1)))
    before, rest = line[:at].rstrip(b' '), await reader.readline()
    if before.endswith(b'('):
        rest = rest.lstrip(b' ')
    return before + rest


class Dropped(Exception):
    pass


def down_bytes(data, writer):
    """Server bytes on their way to the client: a drop that falls due
    inside them sends what comes before it and raises Dropped."""
    global sent_down
    if fault_at and args.faults[0] == 'drop' and sent_down + len(data) >= fault_at[0]:
        cut = fault_at.pop(0) - sent_down
        writer.write(data[:max(cut, 0)])
        sent_down += max(cut, 0)
        raise Dropped()
    sent_down += len(data)
    writer.write(data)


def garble_due():
    if fault_at and args.faults[0] == 'garble' and sent_down >= fault_at[0]:
        fault_at.pop(0)
        return True
    return False


async def relay(line, reader, writer, down=False):
    """Passes one line on, with the literal it announces; True when the
    next line starts a new command or response."""
    if down:
        down_bytes(line, writer)
    else:
        writer.write(line)
    m = LITERAL.search(line)
    if m:
        data = await reader.readexactly(int(m.group(1)))
        if down:
            down_bytes(data, writer)
        else:
            writer.write(data)
    await writer.drain()
    return m is None


def verb_of(line):
    words = line.rstrip(b'\r\n').upper().split(b' ')
    if len(words) > 2 and words[1] == b'UID':
        return words[2]
    return words[1] if len(words) > 1 else b''


async def proxy(creader, cwriter):
    global dropped, connections
    connections += 1
    connection = connections
    ureader, uwriter = await asyncio.open_connection("127.0.0.1", args.upstream, limit=1 << 24)
    state = {'command': b'', 'idle': False, 'stalled': False}

    async def keepalive():
        while True:
            await asyncio.sleep(args.keepalive)
            if state['idle']:
                cwriter.write(b'* OK Still here\r\n')
                await cwriter.drain()

    async def down():
        global idle_garbled
        fresh = True  # at the start of a response, not inside one after a literal
        while line := await ureader.readline():
            if fresh and spoils(state['command'], line):
                line = line.replace(b'FETCH (', b'FETCH (UID x ', 1)
            if fresh and args.bodiless and FETCH_ANSWER.match(line) and b'RFC822)' in state['command'].upper():
                line = await without_message(line, ureader)
            if args.trickle:
                await asyncio.sleep(args.trickle)
            if fresh and state.get('drop_tag') and line.startswith(state['drop_tag'] + b' '):
                cwriter.close()
                uwriter.close()
                return
            if fresh and garble_due():
                log(b'* FAULT garble', connection)
                cwriter.write(b'* 1 FETCH (UID x)\r\n')
            try:
                fresh = await relay(line, ureader, cwriter, down=True)
            except Dropped:
                log(b'* FAULT drop', connection)
                await cwriter.drain()
                cwriter.close()
                uwriter.close()
                return
            if args.garble_idle and not idle_garbled and state['idle'] and line.startswith(b'+'):
                idle_garbled = True
                cwriter.write(b'\r\n')
                await cwriter.drain()
        # The server hung up (after a BYE, say): so does the proxy, unless
        # this connection is the one kept silent.
        if not state['stalled']:
            cwriter.close()

    async def up():
        global dropped, stalled, before_done, answer_dropped
        first = True
        while line := await creader.readline():
            if line.rstrip(b'\r\n').upper() == b'DONE':
                state['idle'] = False
            if first:
                log(line, connection)
                state['command'] = line
                state['idle'] = verb_of(line) == b'IDLE'
                if args.before and not before_done and args.before[0].encode() in line:
                    before_done = True
                    await asyncio.to_thread(subprocess.run, shlex.split(args.before[1]),
                                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                if not dropped and ((args.drop and verb_of(line) == args.drop.upper().encode()) or
                                    (args.drop_line and args.drop_line.encode() in line)):
                    dropped = True
                    cwriter.close()
                    uwriter.close()
                    return
                if args.drop_every_line and args.drop_every_line.encode() in line:
                    cwriter.close()
                    uwriter.close()
                    return
                if args.refuse and verb_of(line) == args.refuse.upper().encode():
                    cwriter.write(line.split(b' ', 1)[0] + b' BAD Error in IMAP command: Unknown command.\r\n')
                    await cwriter.drain()
                    continue
                if args.drop_answer and not answer_dropped and verb_of(line) == args.drop_answer.upper().encode():
                    answer_dropped = True
                    state['drop_tag'] = line.split(b' ', 1)[0]
                if not stalled and ((args.stall and verb_of(line) == args.stall.upper().encode()) or
                                    (args.stall_line and args.stall_line.encode() in line)):
                    stalled = True
                    state['stalled'] = True
                    # Whatever the client sends from now on is swallowed.
                    while await creader.read(65536):
                        pass
                    uwriter.close()
                    return
            first = await relay(line, creader, uwriter)

    tasks = [down(), up()]
    if args.keepalive:
        beat = asyncio.ensure_future(keepalive())
    await asyncio.gather(*tasks, return_exceptions=True)
    if args.keepalive:
        beat.cancel()
    cwriter.close()
    uwriter.close()


async def main():
    ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    ctx.load_cert_chain(args.cert, args.key)
    # The system picks the port as the server binds it: a port probed and
    # freed first could be taken by a parallel test before the bind.
    server = await asyncio.start_server(proxy, "127.0.0.1", 0, ssl=ctx, limit=1 << 24)
    port = server.sockets[0].getsockname()[1]
    print(port, flush=True)
    loop = asyncio.get_running_loop()
    await loop.run_in_executor(None, sys.stdin.read)
    server.close()
    # Sessions still open end with the process, without asyncio's warnings.
    os._exit(0)


asyncio.run(main())
