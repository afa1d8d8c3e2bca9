#!/usr/bin/python3
"""The peer of bench_cache, in process: the same messages, read from the
server's own maildir with Python's mailbox and email modules, kept in a
plain SQLite database (Python's sqlite3) with an index on the folder and
the date, and read back as the program reads its cache: a page of 50
summaries newest first, and one message's text. SQLite is the engine of
the program's cache too, so the difference is what the program adds
around the same job: its encryption of every page, its rows and the
conversation sizes of each row (which the peer does not count).

usage: cache_peer.py MAILDIR DATABASE PLAN

PLAN holds one "page uid" line per read: the page of the list to read and
the UID of the message then opened (UIDs as dovecot-uidlist gives them).
Once the database is written it prints "built MS MESSAGES". Then for each
"pass" line read on standard input it makes every read of the plan and
prints "PAGES_MS OPENS_MS", the times of all page reads and of all opens,
taken inside the process. "quit" ends it.
"""
import email
import email.policy
import email.utils
import mailbox
import os
import sqlite3
import sys
import time

PAGE = 50


def uid_list(maildir):
    """Base name of each message file (before its flags) to its UID."""
    uids = {}
    with open(os.path.join(maildir, 'dovecot-uidlist'), encoding='utf-8', errors='replace') as f:
        next(f)
        for line in f:
            left, sep, name = line.rstrip('\n').partition(' :')
            if not sep:
                left, sep, name = line.rstrip('\n').partition(':')
            if sep:
                uids[name.split(':2,')[0]] = int(left.split()[0])
    return uids


def text_of(msg):
    for part in msg.walk():
        if part.get_content_type() == 'text/plain' and not part.is_multipart():
            body = part.get_payload(decode=True) or b''
            return body.decode(part.get_content_charset() or 'utf-8', errors='replace')
    return ''


def build(maildir, path):
    uids = uid_list(maildir)
    db = sqlite3.connect(path)
    db.execute('CREATE TABLE messages (folder TEXT, uid INTEGER, date INTEGER, sender TEXT, subject TEXT, '
               'snippet TEXT, body TEXT, PRIMARY KEY (folder, uid))')
    db.execute('CREATE INDEX messages_by_date ON messages (folder, date DESC)')
    box = mailbox.Maildir(maildir, factory=None, create=False)
    rows = []
    for key in box.iterkeys():
        name = os.path.basename(box._toc[key]).split(':2,')[0]
        if name not in uids:
            continue
        with open(os.path.join(maildir, box._toc[key]), 'rb') as f:
            msg = email.message_from_binary_file(f, policy=email.policy.compat32)
        try:
            date = int(email.utils.parsedate_to_datetime(msg['Date']).timestamp())
        except (TypeError, ValueError, IndexError):
            date = 0
        body = text_of(msg)
        rows.append(('INBOX', uids[name], date, str(msg['From'] or ''), str(msg['Subject'] or ''),
                     ' '.join(body[:300].split()), body))
    db.executemany('INSERT OR REPLACE INTO messages VALUES (?, ?, ?, ?, ?, ?, ?)', rows)
    db.commit()
    return db, len(rows)


def main():
    maildir, path, plan_file = sys.argv[1], sys.argv[2], sys.argv[3]
    t = time.perf_counter()
    db, n = build(maildir, path)
    print('built %.3f %d' % ((time.perf_counter() - t) * 1000.0, n), flush=True)
    with open(plan_file) as f:
        plan = [tuple(int(x) for x in line.split()) for line in f if line.strip()]
    for line in sys.stdin:
        if line.strip() == 'quit':
            break
        pages = opens = 0.0
        for page, uid in plan:
            t = time.perf_counter()
            rows = db.execute('SELECT uid, date, sender, subject, snippet FROM messages WHERE folder = ? '
                              'ORDER BY date DESC LIMIT ? OFFSET ?', ('INBOX', PAGE, page * PAGE)).fetchall()
            pages += time.perf_counter() - t
            t = time.perf_counter()
            got = db.execute('SELECT sender, subject, date, body FROM messages WHERE folder = ? AND uid = ?',
                             ('INBOX', uid)).fetchone()
            opens += time.perf_counter() - t
            if not rows or got is None:
                print('missing page %d or uid %d' % (page, uid), file=sys.stderr, flush=True)
        print('%.4f %.4f' % (pages * 1000.0, opens * 1000.0), flush=True)
    db.close()


if __name__ == '__main__':
    main()
