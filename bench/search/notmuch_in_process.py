#!/usr/bin/python3
"""The peer of bench_search, in process: notmuch's own library through its
Python bindings (Debian's python3-notmuch2), one process that opens the
database once and answers every query in it, as the program answers its
searches from an open cache.

usage: notmuch_in_process.py DATABASE_PATH QUERIES_FILE LIMIT

QUERIES_FILE holds one query a line. Once the database is open it prints
"first MS": the time of the first query after the open.
Then for each "pass" line read on standard input it runs every query,
newest messages first, reading the message id of each of the first LIMIT
messages (the program reads its hits' summaries), and prints one line of
the times in milliseconds, in query order. "quit" ends it. Times are taken
inside the process, so its start-up is not in them.
"""
import sys
import time

import notmuch2


def run(db, query, limit):
    n = 0
    for m in db.messages(query, sort=notmuch2.Database.SORT.NEWEST_FIRST):
        _ = m.messageid
        n += 1
        if n >= limit:
            break
    return n


def main():
    path, queries_file, limit = sys.argv[1], sys.argv[2], int(sys.argv[3])
    with open(queries_file, encoding='utf-8') as fh:
        queries = [line.rstrip('\n') for line in fh if line.strip()]
    db = notmuch2.Database(path, mode=notmuch2.Database.MODE.READ_ONLY, config=notmuch2.Database.CONFIG.EMPTY)
    t = time.perf_counter()
    run(db, queries[0], limit)
    print('first %.3f' % ((time.perf_counter() - t) * 1000.0), flush=True)
    for line in sys.stdin:
        if line.strip() == 'quit':
            break
        times = []
        for q in queries:
            t = time.perf_counter()
            run(db, q, limit)
            times.append((time.perf_counter() - t) * 1000.0)
        print(' '.join('%.4f' % x for x in times), flush=True)
    db.close()


if __name__ == '__main__':
    main()
