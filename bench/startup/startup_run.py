"""Timed starts of the kelvaran binary on a private desktop (the end-to-end
harness's X server, session bus and keyring), each from a fresh data folder
holding a copy of the cache the program's own download wrote, with the
account's password and the cache key in the keyring and the account's
server (a private Dovecot over TLS, its certificate trusted through
SSL_CERT_FILE) live: the time from exec to the log line the list writes
once its first page of rows is on screen, then the resident size and
thread count after 60 s idle, then the processor time the program takes
while its list is scrolled and while messages are opened one after the
other. The binary's default renderer, which it names in its log (this
machine has no graphics card); QT_QUICK_BACKEND set makes every start with
that backend and names it, KELV_BENCH_RENDERERS compares renderers start by
start. KELV_BENCH_STARTUP_RUNS starts (5 unless set); the median and range
of each figure, then the goals as goal lines. The
peer, Thunderbird with the same mail in a local Inbox, runs only where it
is installed; where it is not, the goal is the fixed time the issue sets
for that case and the line says peer=none.
Prints one "name value unit" line per figure."""

import argparse
import os
import shutil
import subprocess
import sys
import time

MARK = 'première page de la liste affichée'
IDLE_S = 60
GOAL_FIRST_PAINT_MS = 700
GOAL_IDLE_RSS_MB = 150
STARTS_LOGGED = 0
RENDERER_MARK = 'rendu de la fenêtre :'
SCROLL_STEPS = 150
OPEN_MESSAGES = 30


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


def cpu_s(pid):
    """The process's user and system time, all threads, in seconds."""
    with open(f'/proc/{pid}/stat') as f:
        fields = f.read().rsplit(')', 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf('SC_CLK_TCK')


def window_geometry(desktop, pid):
    """(x, y, width, height) of the program's largest visible window."""
    out = subprocess.run(['xdotool', 'search', '--onlyvisible', '--pid', str(pid)], env=desktop.env,
                         capture_output=True, text=True, timeout=10).stdout.split()
    best = None
    for wid in out:
        g = subprocess.run(['xdotool', 'getwindowgeometry', '--shell', wid], env=desktop.env, capture_output=True,
                           text=True, timeout=10).stdout
        v = dict(line.split('=', 1) for line in g.split() if '=' in line)
        if 'WIDTH' not in v:
            continue
        box = (int(v['X']), int(v['Y']), int(v['WIDTH']), int(v['HEIGHT']))
        if best is None or box[2] * box[3] > best[2] * best[3]:
            best = box
    if best is None:
        raise RuntimeError('no window of the program on screen')
    return best


def drive(desktop, program):
    """The list scrolled by the wheel, then messages opened one after the
    other with the next-message key, as a reader goes through the Inbox:
    the process's CPU time and the wall time of each, and its threads."""
    pid = program.proc.pid
    x, y, w, h = window_geometry(desktop, pid)
    # The message list is the middle column.
    lx, ly = x + w * 45 // 100, y + h // 2
    # The welcome tour of a first start is ended, as the user who has
    # 100,000 messages cached ended it long ago.
    desktop.keys('Escape')
    time.sleep(1.0)
    desktop.pointer(lx, ly)
    time.sleep(0.5)
    c0, t0 = cpu_s(pid), time.monotonic()
    for button in ('5', '4'):
        subprocess.run(['xdotool', 'click', '--repeat', str(SCROLL_STEPS), '--delay', '20', button], env=desktop.env,
                       check=True, timeout=60)
    time.sleep(1.0)
    scroll = (cpu_s(pid) - c0, time.monotonic() - t0)
    # The first row, then the next message again and again.
    desktop.click(lx, y + h // 6)
    time.sleep(1.0)
    c0, t0 = cpu_s(pid), time.monotonic()
    for _ in range(OPEN_MESSAGES):
        desktop.keys('j')
        time.sleep(0.3)
    time.sleep(1.0)
    opened = (cpu_s(pid) - c0, time.monotonic() - t0)
    shot = os.environ.get('KELV_BENCH_SCREENSHOT')
    if shot:
        desktop.screenshot(shot)
    return scroll, opened, int(status_of(pid)['Threads'])


def renderer_env(renderer):
    """The environment that makes the binary draw with `renderer`: its own
    choice (default), Qt Quick's software renderer, or OpenGL."""
    if renderer == 'software':
        return {'QT_QUICK_BACKEND': 'software'}
    if renderer == 'opengl':
        return {'QT_QUICK_BACKEND': 'rhi', 'QSG_RHI_BACKEND': 'opengl'}
    return {}


def chosen_renderer(log):
    """The renderer the binary says it chose, from its log."""
    for line in log.splitlines():
        if RENDERER_MARK in line:
            return line.split(RENDERER_MARK, 1)[1].strip()
    return 'unnamed'


def one_run(harness, args, idle_s, backend, renderer='default'):
    root = harness.new_root()
    desktop = harness.Desktop(root)
    program = None
    try:
        desktop.start()
        subprocess.run(['secret-tool', 'store', '--label=' + args.service + ': cache', 'service', args.service,
                        'username', args.key_entry, 'target', 'default'],
                       input=args.key.encode(), env=desktop.env, check=True, timeout=30)
        subprocess.run(['secret-tool', 'store', '--label=' + args.service + ': ' + args.account, 'service',
                        args.service, 'username', args.account, 'target', 'default'],
                       input=args.password.encode(), env=desktop.env, check=True, timeout=30)
        data = os.path.join(desktop.env['XDG_DATA_HOME'], args.service)
        shutil.copytree(args.data, data)
        os.chmod(data, 0o700)
        # The copy is read back once so that both sides start from a warm page cache.
        with open(os.path.join(data, 'kelv-mails.sqlite'), 'rb') as f:
            while f.read(1 << 24):
                pass
        start = time.monotonic()
        env = {'KELV_LOG': os.environ.get('KELV_BENCH_LOG', 'info'), 'QT_LINUX_ACCESSIBILITY_ALWAYS_ON': '0',
               'QT_ACCESSIBILITY': '0', 'SSL_CERT_FILE': args.cert_file}
        if backend:
            env['QT_QUICK_BACKEND'] = backend
        env.update(renderer_env(renderer))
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
        smaps = os.environ.get('KELV_BENCH_SMAPS')
        if smaps:
            shutil.copyfile(f'/proc/{program.proc.pid}/smaps', smaps)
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
        chosen = chosen_renderer(program.log_text())
        scroll, opened, busy_threads = drive(desktop, program)
        return {'first': first_ms, 'rss': rss_mb, 'threads': threads, 'renderer': chosen,
                'scroll_cpu': scroll[0] * 1000.0, 'scroll_cpu_share': scroll[0] / scroll[1],
                'open_cpu': opened[0] * 1000.0, 'open_cpu_share': opened[0] / opened[1],
                'busy_threads': busy_threads}
    finally:
        if program:
            program.stop()
            keep = os.environ.get('KELV_BENCH_KEEP_LOG')
            if keep:
                # "{}" in the path keeps every start's log under its number.
                global STARTS_LOGGED
                STARTS_LOGGED += 1
                shutil.copyfile(program.log_path, keep.replace('{}', str(STARTS_LOGGED)))
        desktop.stop()
        shutil.rmtree(root, ignore_errors=True)


def median(values):
    v = sorted(values)
    n = len(v)
    return v[n // 2] if n % 2 else (v[n // 2 - 1] + v[n // 2]) / 2.0


def print_spread(name, values, unit):
    print(f'{name} {median(values):.3f} {unit}')
    print(f'{name}_min {min(values):.3f} {unit}')
    print(f'{name}_max {max(values):.3f} {unit}')


def load_average():
    with open('/proc/loadavg') as f:
        return float(f.read().split()[0])


def main():
    p = argparse.ArgumentParser()
    for name in ('binary', 'data', 'key', 'key-entry', 'service', 'harness', 'account', 'password', 'cert-file'):
        p.add_argument('--' + name, required=True)
    args = p.parse_args()
    sys.path.insert(0, args.harness)
    import harness
    missing = [t for t in ('Xvfb', 'dbus-daemon', 'gnome-keyring-daemon', 'secret-tool') if shutil.which(t) is None]
    if missing:
        print('skipped: missing ' + ', '.join(missing))
        return 0
    idle_s = int(os.environ.get('KELV_BENCH_IDLE_S', IDLE_S))
    runs = max(1, int(os.environ.get('KELV_BENCH_STARTUP_RUNS', 5)))
    backend = os.environ.get('QT_QUICK_BACKEND')
    if backend:
        print(f'# renderer set by QT_QUICK_BACKEND={backend}, not the default')
    peer = shutil.which('thunderbird')
    print(f'startup_peer_thunderbird_installed {1 if peer else 0} count')
    print(f'load_average_1min_before {load_average():.3f} tasks')
    # KELV_BENCH_RENDERERS=opengl,software alternates the starts between
    # the renderers named (one start of each in turn) and prints each one's
    # figures under its name; by default every start is the binary's own
    # choice.
    renderers = [r for r in os.environ.get('KELV_BENCH_RENDERERS', 'default').split(',') if r]
    results = {r: [] for r in renderers}
    for k in range(runs * len(renderers)):
        r = renderers[k % len(renderers)]
        results[r].append(one_run(harness, args, idle_s, backend, r))
        sys.stdout.flush()
    print(f'startup_runs {runs} count')
    for r, rows in results.items():
        prefix = '' if r == 'default' else r + '_'
        if r == 'default':
            print(f'# renderer chosen by the binary: {", ".join(sorted({x["renderer"] for x in rows}))}')
        print_spread(prefix + 'first_painted_list_100000_ms', [x['first'] for x in rows], 'ms')
        print_spread(prefix + f'idle_rss_after_{idle_s}s_mb', [x['rss'] for x in rows], 'MB')
        print_spread(prefix + f'idle_threads_after_{idle_s}s', [x['threads'] for x in rows], 'threads')
        print_spread(prefix + f'scroll_{SCROLL_STEPS * 2}_wheel_steps_cpu_ms', [x['scroll_cpu'] for x in rows], 'ms')
        print_spread(prefix + 'scroll_cpu_share', [x['scroll_cpu_share'] for x in rows], 'cores')
        print_spread(prefix + f'open_{OPEN_MESSAGES}_messages_cpu_ms', [x['open_cpu'] for x in rows], 'ms')
        print_spread(prefix + 'open_cpu_share', [x['open_cpu_share'] for x in rows], 'cores')
        print_spread(prefix + 'threads_after_reading', [x['busy_threads'] for x in rows], 'threads')
    if len(renderers) == 2:
        # Pair by pair, the second renderer against the first.
        a, b = renderers
        for key, name in (('first', 'first_paint'), ('rss', 'idle_rss'), ('scroll_cpu', 'scroll_cpu'),
                          ('open_cpu', 'open_cpu')):
            ratios = [y[key] / x[key] for x, y in zip(results[a], results[b]) if x[key] > 0]
            if ratios:
                print_spread(f'{b}_vs_{a}_{name}', ratios, 'ratio')
    print(f'load_average_1min_after {load_average():.3f} tasks')
    if 'default' not in results:
        print('# no goal lines: no start used the binary\'s default renderer')
        return 0
    first = [x['first'] for x in results['default']]
    rss = [x['rss'] for x in results['default']]
    # Thunderbird is not driven here: with no peer figure the goal is the
    # fixed time, and the line says so.
    f = median(first)
    print(f'goal first_painted_list_100000_le_{GOAL_FIRST_PAINT_MS}ms program={f:.3f} peer=none '
          f'ratio={f / GOAL_FIRST_PAINT_MS:.3f} holds={"yes" if f <= GOAL_FIRST_PAINT_MS else "no"}')
    r = median(rss)
    print(f'goal idle_rss_after_{idle_s}s_le_{GOAL_IDLE_RSS_MB}mb program={r:.3f} peer=none '
          f'ratio={r / GOAL_IDLE_RSS_MB:.3f} holds={"yes" if r <= GOAL_IDLE_RSS_MB else "no"}')
    sys.stdout.flush()
    return 0


if __name__ == '__main__':
    sys.exit(main())
