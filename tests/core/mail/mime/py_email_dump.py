#!/usr/bin/env python3
# Reads one message with Python's email package and prints what a reader
# sees of it as JSON: top-level headers (decoded), text and HTML bodies, and
# each attachment's name, type and SHA-256. Besides: the display names of
# From, every other leaf part ('files': what a reader lists beside the two
# bodies), the undivided body of a multipart whose boundary is missing or
# never occurs ('undivided'), and each attached message (message/rfc822) read
# the same way ('messages'; such a part is not listed among the files).
import email
import email.policy
import hashlib
import json
import sys


def leaves(part):
    # The parts below `part`, not descending into attached messages.
    yield part
    if part.is_multipart() and part.get_content_type() != 'message/rfc822':
        for sub in part.get_payload():
            yield from leaves(sub)


def dump(msg):
    out = {'headers': [], 'text': None, 'html': None, 'attachments': [], 'defects': [], 'files': [],
           'undivided': None, 'from_names': [], 'messages': []}
    for k, v in msg.items():
        out['headers'].append([k, str(v)])
    if msg['from'] is not None:
        out['from_names'] = [a.display_name for a in msg['from'].addresses]
    for part in leaves(msg):
        for d in part.defects:
            out['defects'].append(type(d).__name__)
        if part is not msg and part.get_content_type() == 'message/rfc822':
            out['messages'].append(dump(part.get_payload(0)))
            continue
        if part.is_multipart():
            continue
        if part.get_content_maintype() == 'multipart':
            if out['undivided'] is None:
                out['undivided'] = part.get_payload()
            continue
        disp = part.get_content_disposition()
        ctype = part.get_content_type()
        if disp == 'attachment':
            payload = part.get_payload(decode=True) or b''
            out['attachments'].append({'name': part.get_filename(), 'type': ctype,
                                       'sha256': hashlib.sha256(payload).hexdigest(), 'size': len(payload)})
        elif ctype == 'text/plain' and out['text'] is None:
            out['text'] = part.get_content()
            continue
        elif ctype == 'text/html' and out['html'] is None:
            out['html'] = part.get_content()
            continue
        payload = part.get_payload(decode=True) or b''
        out['files'].append({'name': part.get_filename(), 'type': ctype,
                             'sha256': hashlib.sha256(payload).hexdigest(), 'size': len(payload)})
    return out


data = open(sys.argv[1], 'rb').read()
out = dump(email.message_from_bytes(data, policy=email.policy.default))
out['max_line'] = max((len(l) for l in data.split(b'\r\n')), default=0)
json.dump(out, sys.stdout)
