#!/usr/bin/env python3
# Reads one message with Python's email package (and its calendar parts with
# the icalendar package) and prints what a reader sees as JSON: decoded
# top-level headers, each leaf part (type, disposition, file name,
# parameters, decoded content), the parser's defects, the longest line, and
# for each text/calendar part its method and events.
import email
import email.policy
import json
import sys

import icalendar

data = open(sys.argv[1], 'rb').read()
msg = email.message_from_bytes(data, policy=email.policy.default)
out = {'headers': {}, 'parts': [], 'defects': [], 'calendars': [],
       'max_line': max((len(l) for l in data.split(b'\r\n')), default=0),
       'bare_lf': b'\n' in data.replace(b'\r\n', b'')}
for k, v in msg.items():
    out['headers'][k] = str(v)
for part in msg.walk():
    for d in part.defects:
        out['defects'].append(type(d).__name__)
    if part.is_multipart():
        continue
    payload = part.get_payload(decode=True) or b''
    entry = {'type': part.get_content_type(), 'disposition': part.get('Content-Disposition'),
             'filename': part.get_filename(), 'params': dict(part.get_params() or [])}
    try:
        entry['content'] = payload.decode('utf-8')
    except UnicodeDecodeError:
        entry['content'] = None
    out['parts'].append(entry)
    if entry['type'] == 'text/calendar':
        cal = icalendar.Calendar.from_ical(payload)
        events = []
        for ev in cal.walk('VEVENT'):
            events.append({'uid': str(ev.get('UID')), 'summary': str(ev.get('SUMMARY', '')),
                           'sequence': int(ev.get('SEQUENCE', 0)), 'status': str(ev.get('STATUS', '')),
                           'organizer': str(ev.get('ORGANIZER', '')),
                           'attendees': [str(a) for a in (ev.get('ATTENDEE') if isinstance(ev.get('ATTENDEE'), list)
                                                          else [ev.get('ATTENDEE')] if ev.get('ATTENDEE') else [])],
                           'description': str(ev.get('DESCRIPTION', '')),
                           'location': str(ev.get('LOCATION', ''))})
        out['calendars'].append({'method': str(cal.get('METHOD', '')), 'events': events})
json.dump(out, sys.stdout)
