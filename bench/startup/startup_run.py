"""One timed start of the kelvaran binary on a private desktop (the
end-to-end harness's X server, session bus and keyring): the stored cache
is copied into a fresh data folder and its key put in the keyring, then the
time from exec to the log line the list writes once its first page of rows
is on screen, then the resident size and thread count after 60 s idle.
Two starts: one drawn by Qt Quick's software renderer, whose figures are
the program's own and are held against the goals, and one through Mesa's
software OpenGL (the X server has no GPU), whose threads (two sets, one
thread per core each) and buffers stand in for a GPU driver's, printed
beside them with the suffix _mesa_gl.
Prints one "name value unit" line per figure, then the goals."""

import argparse
import os
import shutil
import subprocess
import sys
import time

MARK = 'première page de la liste affichée'
IDLE_S = 60
GOAL_FIRST_PAINT_MS = 600
GOAL_IDLE_RSS_MB = 150


def status_of(pid):
    out = {}
    with open(f'/proc/{pid}/status') as f:
        for line in f:
            k, _, v = line.partition(':')
            out[k] = v.strip()
    return out


def resident_by_mapping(pid):
    """(mapping, resident kB) largest first; anonymous maps are summed by
    size class, since their names say nothing."""
    totals = {}
    where = None
    with open(f'/proc/{pid}/smaps') as f:
        for line in f:
            head = line.split()
            if not head:
                continue
            if '-' in head[0] and len(head) >= 5 and not head[0].endswith(':'):
                name = head[5] if len(head) > 5 else ''
                if not name:
                    lo, hi = (int(x, 16) for x in head[0].split('-'))
                    mb = (hi - lo) >> 20
                    name = 'anon >= 64 MB map' if mb >= 64 else ('anon >= 1 MB map' if mb >= 1 else 'anon small map')
                where = name
            elif head[0] == 'Rss:' and where is not None:
                totals[where] = totals.get(where, 0) + int(head[1])
    return sorted(totals.items(), key=lambda kv: -kv[1])


def one_run(harness, args, idle_s, backend):
    root = harness.new_root()
    desktop = harness.Desktop(root)
    program = None
    try:
        desktop.start()
        subprocess.run(['secret-tool', 'store', '--label=' + args.service + ': cache', 'service', args.service,
                        'username', args.key_entry, 'target', 'default'],
                       input=args.key.encode(), env=desktop.env, check=True, timeout=30)
        data = os.path.join(desktop.env['XDG_DATA_HOME'], args.service)
        os.makedirs(data, mode=0o700)
        shutil.copyfile(args.cache, os.path.join(data, 'kelv-mails.sqlite'))
        # The copy is read back once so that both sides start from a warm page cache.
        with open(os.path.join(data, 'kelv-mails.sqlite'), 'rb') as f:
            while f.read(1 << 24):
                pass
        start = time.monotonic()
        env = {'KELV_LOG': os.environ.get('KELV_BENCH_LOG', 'info'), 'QT_LINUX_ACCESSIBILITY_ALWAYS_ON': '0',
               'QT_ACCESSIBILITY': '0'}
        if backend:
            env['QT_QUICK_BACKEND'] = backend
        program = harness.Program(desktop, args.binary, extra_env=env)

        def painted():
            if not program.running():
                raise harness.Failure('the program ended: ' + program.log_text()[-2000:])
            return MARK in program.log_text()

        harness.wait_until('the first painted page of the list', painted, limit=120, step=0.002)
        first_ms = (time.monotonic() - start) * 1000.0
        time.sleep(idle_s)
        st = status_of(program.proc.pid)
        rss_mb = int(st['VmRSS'].split()[0]) / 1024.0
        threads = int(st['Threads'])
        if os.environ.get('KELV_BENCH_DETAIL'):
            for k in ('RssAnon', 'RssFile', 'RssShmem'):
                print(f'memory {k} {st.get(k)}', file=sys.stderr)
            # Resident memory by mapping: the heap, anonymous maps (thread
            # arenas, stacks, the GL and QML allocators) and each file.
            for where, kb in resident_by_mapping(program.proc.pid)[:12]:
                print(f'resident {where} {kb} kB', file=sys.stderr)
            # The threads by name, digits folded, for where they come from.
            names = {}
            for task in os.listdir(f'/proc/{program.proc.pid}/task'):
                with open(f'/proc/{program.proc.pid}/task/{task}/comm') as f:
                    name = ''.join('#' if c.isdigit() else c for c in f.read().strip())
                names[name] = names.get(name, 0) + 1
            for name, n in sorted(names.items(), key=lambda kv: -kv[1]):
                print(f'threads {name} {n}', file=sys.stderr)
        return first_ms, rss_mb, threads
    finally:
        if program:
            program.stop()
            keep = os.environ.get('KELV_BENCH_KEEP_LOG')
            if keep:
                shutil.copyfile(program.log_path, keep)
        desktop.stop()
        shutil.rmtree(root, ignore_errors=True)


def main():
    p = argparse.ArgumentParser()
    for name in ('binary', 'cache', 'key', 'key-entry', 'service', 'harness'):
        p.add_argument('--' + name, required=True)
    args = p.parse_args()
    sys.path.insert(0, args.harness)
    import harness
    missing = [t for t in ('Xvfb', 'dbus-daemon', 'gnome-keyring-daemon', 'secret-tool') if shutil.which(t) is None]
    if missing:
        print('skipped: missing ' + ', '.join(missing))
        return 0
    idle_s = int(os.environ.get('KELV_BENCH_IDLE_S', IDLE_S))
    # QT_QUICK_BACKEND, when set, picks the one start to make.
    chosen = os.environ.get('QT_QUICK_BACKEND')
    runs = [('', chosen)] if chosen else [('', 'software'), ('_mesa_gl', None)]
    figures = {}
    for suffix, backend in runs:
        first_ms, rss_mb, threads = one_run(harness, args, idle_s, backend)
        figures[suffix] = (first_ms, rss_mb)
        print(f'first_painted_list_100000{suffix} {first_ms:.0f} ms')
        print(f'idle_rss_after_{idle_s}s{suffix} {rss_mb:.1f} MB')
        print(f'idle_threads_after_{idle_s}s{suffix} {threads} threads')
        sys.stdout.flush()
    first_ms, rss_mb = figures['']
    print(f'goal first_painted_list_100000 <= {GOAL_FIRST_PAINT_MS} ms: '
          + ('met' if first_ms <= GOAL_FIRST_PAINT_MS else 'missed'))
    print(f'goal idle_rss <= {GOAL_IDLE_RSS_MB} MB: ' + ('met' if rss_mb <= GOAL_IDLE_RSS_MB else 'missed'))
    return 0


if __name__ == '__main__':
    sys.exit(main())
