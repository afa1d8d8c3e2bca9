#!/usr/bin/env python3
# The link between the program and Dovecot in the model test of sync:
# implicit TLS towards the program, clear text to Dovecot on
# 127.0.0.1:PORT. It prints its port and runs until its standard input
# closes.
#
# It plays the server the run is configured as: Dovecot's imap_capability
# only changes what Dovecot announces, every command keeps working. So,
# for each extension named by --without:
#   MOVE      MOVE and UID MOVE are answered BAD;
#   UIDPLUS   UID EXPUNGE is answered BAD, and the COPYUID and APPENDUID
#             codes are cut out of the server's answers;
#   CONDSTORE any command line naming CONDSTORE, QRESYNC, CHANGEDSINCE,
#             UNCHANGEDSINCE or MODSEQ is answered BAD.
#
# The test steers it through a control file it replaces whole (written
# aside, then renamed), read again on every client command, on every new
# connection and every 5 ms:
#   gen N           the control's number; once read, the status file says
#                   "applied N" (faults of an older control are forgotten)
#   down            every connection is closed, new ones as soon as they
#                   come (the server out of reach)
#   drop VERB MODE  the first command with that verb (UID STORE counts as
#                   STORE) cuts the link, MODE saying where: "before" (the
#                   command never reaches the server), "answer" (the server
#                   runs it, its tagged answer is lost), "after" (the
#                   tagged answer arrives, then the link goes)
#   pause VERB      the first command with that verb waits before it goes
#                   on to the server until a control of a higher number is
#                   read (the test acts meanwhile as another client)
#
# The status file (replaced whole) holds "applied N", "struck VERB MODE"
# once a drop was made, "paused VERB" while a command waits, "open K" (the
# connections open) and "events E" (a count of connections opened and
# closed and commands relayed). The log gets one line per client command,
# "<connection> <command>" (LOGIN's arguments masked), and one per fault.
import argparse
import asyncio
import os
import re
import ssl
import sys

ap = argparse.ArgumentParser()
ap.add_argument('--upstream', type=int, required=True)
ap.add_argument('--cert', required=True)
ap.add_argument('--key', required=True)
ap.add_argument('--control', required=True)
ap.add_argument('--status', required=True)
ap.add_argument('--log', required=True)
ap.add_argument('--without', nargs='*', default=[])
args = ap.parse_args()
without = {w.upper() for w in args.without}

LITERAL = re.compile(rb'\{(\d+)\+?\}\r\n$')
UIDPLUS_CODE = re.compile(rb' \[(COPYUID|APPENDUID) [^\]]*\]', re.I)
CONDSTORE_WORDS = (b'CONDSTORE', b'QRESYNC', b'CHANGEDSINCE', b'MODSEQ')


class Control:
    def __init__(self):
        self.raw = None
        self.gen = 0
        self.down = False
        self.drop = None     # (verb, mode) not yet made
        self.pause = None    # verb not yet met
        self.struck = None
        self.paused = None


control = Control()
connections = {}  # number -> (client writer, server writer)
counter = {'connections': 0, 'events': 0}


def write_status():
    lines = ['applied %d' % control.gen, 'open %d' % len(connections), 'events %d' % counter['events'],
             'connections ' + ' '.join(str(n) for n in sorted(connections))]
    if control.struck:
        lines.append('struck %s %s' % control.struck)
    if control.paused:
        lines.append('paused %s' % control.paused)
    tmp = args.status + '.tmp'
    with open(tmp, 'w') as f:
        f.write('\n'.join(lines) + '\n')
    os.replace(tmp, args.status)


def log(text):
    with open(args.log, 'a') as f:
        f.write(text + '\n')


def close_all():
    for cw, uw in list(connections.values()):
        cw.close()
        uw.close()


def read_control():
    try:
        with open(args.control, 'rb') as f:
            raw = f.read()
    except FileNotFoundError:
        return
    if raw == control.raw:
        return
    control.raw = raw
    gen, down, drop, pause = control.gen, False, None, None
    for line in raw.decode().splitlines():
        words = line.split()
        if not words:
            continue
        if words[0] == 'gen':
            gen = int(words[1])
        elif words[0] == 'down':
            down = True
        elif words[0] == 'drop' and len(words) == 3:
            drop = (words[1].upper(), words[2])
        elif words[0] == 'pause' and len(words) == 2:
            pause = words[1].upper()
    if gen == control.gen:
        return
    control.gen, control.down, control.drop, control.pause = gen, down, drop, pause
    control.struck = None
    if down:
        close_all()
    write_status()


def event():
    counter['events'] += 1
    write_status()


def verb_of(line):
    words = line.rstrip(b'\r\n').upper().split(b' ')
    if len(words) > 2 and words[1] == b'UID':
        return words[2].decode('ascii', 'replace')
    return words[1].decode('ascii', 'replace') if len(words) > 1 else ''


def refused_here(line):
    """Whether the server played refuses the command line (an extension it
    does not have)."""
    words = line.rstrip(b'\r\n').upper().split(b' ')
    verb = verb_of(line)
    if 'MOVE' in without and verb == 'MOVE':
        return True
    if 'UIDPLUS' in without and verb == 'EXPUNGE' and len(words) > 2 and words[1] == b'UID':
        return True
    if 'CONDSTORE' in without and any(w in line.upper() for w in CONDSTORE_WORDS):
        return True
    return False


async def relay(line, reader, writer, rewrite=None):
    """One line on with the literal it announces; True when the next line
    starts a new command or response."""
    m = LITERAL.search(line)
    if rewrite and not m:
        line = rewrite(line)
    writer.write(line)
    if m:
        writer.write(await reader.readexactly(int(m.group(1))))
    await writer.drain()
    return m is None


def without_uidplus_codes(line):
    return UIDPLUS_CODE.sub(b'', line) if 'UIDPLUS' in without else line


async def proxy(creader, cwriter):
    read_control()
    if control.down:
        cwriter.close()
        return
    try:
        ureader, uwriter = await asyncio.open_connection('127.0.0.1', args.upstream, limit=1 << 24)
    except OSError:
        cwriter.close()
        return
    counter['connections'] += 1
    number = counter['connections']
    connections[number] = (cwriter, uwriter)
    event()
    # The tag whose answer is to be lost ("answer") or followed by the
    # link's end ("after").
    cut = {}

    def end():
        cwriter.close()
        uwriter.close()

    async def down():
        fresh = True
        while line := await ureader.readline():
            if fresh and cut:
                tag, mode = next(iter(cut.items()))
                if line.startswith(tag + b' '):
                    if mode == 'answer':
                        end()
                        return
                    await relay(line, ureader, cwriter, without_uidplus_codes)
                    end()
                    return
            fresh = await relay(line, ureader, cwriter, without_uidplus_codes)
        end()

    async def up():
        first = True
        while line := await creader.readline():
            if not first:
                first = await relay(line, creader, uwriter)
                continue
            read_control()
            if control.down:
                end()
                return
            words = line.rstrip(b'\r\n').split(b' ')
            shown = line.rstrip(b'\r\n').decode('utf-8', 'replace')
            if len(words) > 2 and words[1].upper() == b'LOGIN':
                shown = words[0].decode('ascii', 'replace') + ' LOGIN ***'
            log('%d %s' % (number, shown))
            event()
            verb = verb_of(line)
            if control.pause and verb == control.pause:
                control.pause = None
                control.paused = verb
                waited = control.gen
                write_status()
                while control.gen == waited:
                    await asyncio.sleep(0.005)
                    read_control()
                control.paused = None
                write_status()
            if control.drop and verb == control.drop[0]:
                mode = control.drop[1]
                control.drop = None
                control.struck = (verb, mode)
                log('%d FAULT drop %s %s' % (number, verb, mode))
                write_status()
                if mode == 'before':
                    end()
                    return
                cut[words[0]] = mode
            if refused_here(line) and not LITERAL.search(line):
                cwriter.write(words[0] + b' BAD Unknown command.\r\n')
                await cwriter.drain()
                continue
            first = await relay(line, creader, uwriter)
        # The program hung up (with no LOGOUT after a failure): so does
        # the server's side.
        end()

    await asyncio.gather(down(), up(), return_exceptions=True)
    end()
    connections.pop(number, None)
    event()


async def watch_control():
    while True:
        await asyncio.sleep(0.005)
        read_control()


async def main():
    ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    ctx.load_cert_chain(args.cert, args.key)
    server = await asyncio.start_server(proxy, '127.0.0.1', 0, ssl=ctx, limit=1 << 24)
    write_status()
    print(server.sockets[0].getsockname()[1], flush=True)
    watcher = asyncio.ensure_future(watch_control())
    await asyncio.get_running_loop().run_in_executor(None, sys.stdin.read)
    watcher.cancel()
    server.close()
    os._exit(0)


asyncio.run(main())
