#!/usr/bin/python3
"""The peer of bench_search, in process: notmuch's own library through its
Python bindings (Debian's python3-notmuch2), one process that opens the
database once and answers every query in it, as the program answers its
searches from an open cache.

usage: notmuch_in_process.py DATABASE_PATH QUERIES_FILE LIMIT

QUERIES_FILE holds one query a line. Once the database is open it prints
"ready". A "first I WAIT" line read on standard input closes the database,
drops its files from memory (written out, then POSIX_FADV_DONTNEED), opens
it again and runs query I, printing "MS SHARE": the time of that first
query after the open, and the share of the database's pages still in
memory after the drop (mincore through a read-only map). With WAIT 0 or
more, the newest 50 messages are read first (the program's first page of
its list), then WAIT milliseconds pass before the query.
For each "pass" line it runs every query,
newest messages first, reading the message id of each of the first LIMIT
messages (the program reads its hits' summaries), and prints one line of
the times in milliseconds, in query order. "quit" ends it. Times are taken
inside the process, so its start-up is not in them.
"""
import ctypes
import mmap
import os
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


def database_files(path):
    out = []
    for root, _, names in os.walk(os.path.join(path, '.notmuch')):
        out.extend(os.path.join(root, n) for n in names)
    return out


def drop_from_memory(files):
    for f in files:
        fd = os.open(f, os.O_RDONLY)
        try:
            os.fdatasync(fd)
            os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
        finally:
            os.close(fd)


_libc = ctypes.CDLL(None, use_errno=True)
_libc.mmap.restype = ctypes.c_void_p
_libc.mmap.argtypes = [ctypes.c_void_p, ctypes.c_size_t, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_long]
_libc.munmap.argtypes = [ctypes.c_void_p, ctypes.c_size_t]
_libc.mincore.argtypes = [ctypes.c_void_p, ctypes.c_size_t, ctypes.c_char_p]


def resident_share(files):
    page = mmap.PAGESIZE
    resident = total = 0
    for f in files:
        size = os.path.getsize(f)
        if size == 0:
            continue
        fd = os.open(f, os.O_RDONLY)
        try:
            addr = _libc.mmap(None, size, mmap.PROT_READ, mmap.MAP_SHARED, fd, 0)
            if addr in (None, ctypes.c_void_p(-1).value):
                continue
            n = (size + page - 1) // page
            vec = ctypes.create_string_buffer(n)
            if _libc.mincore(addr, size, vec) == 0:
                resident += sum(b & 1 for b in vec.raw[:n])
            total += n
            _libc.munmap(addr, size)
        finally:
            os.close(fd)
    return resident / total if total else 0.0


def open_db(path):
    return notmuch2.Database(path, mode=notmuch2.Database.MODE.READ_ONLY, config=notmuch2.Database.CONFIG.EMPTY)


def main():
    path, queries_file, limit = sys.argv[1], sys.argv[2], int(sys.argv[3])
    with open(queries_file, encoding='utf-8') as fh:
        queries = [line.rstrip('\n') for line in fh if line.strip()]
    db = open_db(path)
    print('ready', flush=True)
    for line in sys.stdin:
        if line.strip() == 'quit':
            break
        if line.startswith('first '):
            db.close()
            files = database_files(path)
            drop_from_memory(files)
            share = resident_share(files)
            db = open_db(path)
            _, q, wait = line.split()
            if int(wait) >= 0:
                run(db, '*', 50)
                time.sleep(int(wait) / 1000.0)
            t = time.perf_counter()
            run(db, queries[int(q)], limit)
            print('%.3f %.4f' % ((time.perf_counter() - t) * 1000.0, share), flush=True)
            continue
        times = []
        for q in queries:
            t = time.perf_counter()
            run(db, q, limit)
            times.append((time.perf_counter() - t) * 1000.0)
        print(' '.join('%.4f' % x for x in times), flush=True)
    db.close()


if __name__ == '__main__':
    main()
