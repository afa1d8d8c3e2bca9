#!/usr/bin/python3
"""SIGTERM during "Download everything", run after run: the kelvaran binary
on a profile whose Dovecot holds more mail than a download stores in a few
seconds. Each run starts the program from the same saved profile, starts the
download from the address's settings page, sends SIGTERM at a random moment
while the download runs, and checks:
- the exit status is 0 and the log says the signal was heard;
- the background tasks stopped in time (no "did not stop" line in the log);
- the store's journal (the -wal file) is empty or gone;
- the next start opens the store with no error and shows the list.

Usage: shutdown_download.py --binary PATH --sink PATH --shots DIR
       [--runs N] [--messages N] [--seed N] [--keep]
Prints one line per run and the figures (failures, exit times); exits 0 only
when every run passed (77 when the tools are missing: skipped).
"""

import argparse
import os
import random
import shutil
import signal
import statistics
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import harness  # noqa: E402
from harness import Failure, wait_until  # noqa: E402
import messages  # noqa: E402
import run_e2e  # noqa: E402

STOP = 'Stop'
DOWNLOAD = 'Download everything'
SIGNAL_HEARD = 'signal 15 reçu : arrêt'
TASKS_LEFT = 'des tâches de fond ne se sont pas arrêtées'
STORE_OPENED = 'ouverture de la base en '


def bulk_message(n, rng):
    """A plain message of about 24 KB: enough of them take a download
    several seconds."""
    words = ['meeting', 'figures', 'report', 'draft', 'lunch', 'project', 'review', 'budget', 'travel', 'notes']
    lines = [' '.join(rng.choice(words) for _ in range(12)) for _ in range(300)]
    return (f'From: Sender {n % 40} <sender{n % 40}@example.net>\r\n'
            'To: Alice <alice@example.test>\r\n'
            f'Subject: Bulk message {n}\r\n'
            # Older than the run's own messages, which stay on the first page.
            f'Date: Tue, 02 Jan 2024 10:{n % 60:02d}:00 +0100\r\n'
            f'Message-ID: <bulk-{n}@example.net>\r\n'
            'MIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n'
            + '\r\n'.join(lines) + '\r\n').encode()


def write_bulk(maildir, count, seed):
    """Written straight into the maildir before the server starts."""
    rng = random.Random(seed)
    cur = os.path.join(maildir, 'cur')
    for n in range(count):
        with open(os.path.join(cur, f'{1600000000 + n}.bulk{n}.e2e:2,S'), 'wb') as f:
            f.write(bulk_message(n, rng))


def data_dir(run):
    """The program's data folder: the one holding its store."""
    found = [folder for folder, _, files in os.walk(run.root) if 'kelv-mails.sqlite' in files]
    if len(found) != 1:
        raise Failure(f'the store is not found once under the run\'s folder: {found}')
    return found[0]


def wal_size(folder):
    path = os.path.join(folder, 'kelv-mails.sqlite-wal')
    return os.path.getsize(path) if os.path.exists(path) else None


def open_download(run):
    """The address's page of the settings, with its download button."""
    import atspi_tree
    run.press('Settings', exact=True)
    wait_until('the settings window', lambda: run_e2e.settings_frame(run, 1), limit=30)
    page = run_e2e.SETTINGS_PAGES[0][1]
    atspi_tree.press(wait_until(f'the page "{page}"',
                                lambda: atspi_tree.find(run_e2e.settings_frame(run), ('page tab',), page, exact=True),
                                limit=10))

    def button():
        frame = run_e2e.settings_frame(run)
        node = atspi_tree.find(frame, ('push button',), DOWNLOAD, exact=True) if frame else None
        if node is None and frame is not None:
            # The list of addresses first: the address's own page holds it.
            entry = atspi_tree.find(frame, ('push button', 'list item', 'page tab'), harness.USER)
            if entry is not None:
                atspi_tree.press(entry)
        return node
    return wait_until(f'the button "{DOWNLOAD}"', button, limit=20)


def start_and_wait_list(run, log_name):
    run.program = run.start_program(log_name=log_name)
    started = time.monotonic()
    run.wait_for('the list', messages.PLAIN_SUBJECT, ('list item',), limit=60)
    return time.monotonic() - started


def log_errors(text):
    return [line for line in text.splitlines() if ' error [' in line or ' critical [' in line]


def one_run(run, n, saved, rng, figures):
    folder = figures['folder']
    shutil.rmtree(folder)
    shutil.copytree(saved, folder)
    start_and_wait_list(run, f'run-{n:02d}')
    import atspi_tree
    atspi_tree.press(open_download(run))
    wait_until('the download running', lambda: run.find(STOP, ('push button',), exact=True), limit=20)
    time.sleep(rng.uniform(0.0, 2.5))
    if run.find(STOP, ('push button',), exact=True) is None:
        raise Failure('the download ended before the signal: more mail is needed')
    sent = time.monotonic()
    os.kill(run.program.proc.pid, signal.SIGTERM)
    status = run.program.wait_exit(30)
    took = time.monotonic() - sent
    figures['exit'].append(took)
    log = run.program.log_text()
    run.program.log.close()
    # Every fault of the run is told, not only the first.
    faults = []
    if status != 0:
        faults.append(f'exit status {status}')
    if SIGNAL_HEARD not in log:
        faults.append('the log does not say the signal was heard')
    if TASKS_LEFT in log:
        faults.append('background tasks did not stop in time')
    size = wal_size(folder)
    if size:
        faults.append(f'the journal is left at {size} bytes')
    if faults:
        raise Failure('; '.join(faults) + '\n' + log[log.index(SIGNAL_HEARD) if SIGNAL_HEARD in log else -1500:][:1500])
    wait_until('the program gone from the accessibility bus', lambda: run.app() is None, limit=30)
    # The next start: the store opens with no error and the list shows.
    figures['restart'].append(start_and_wait_list(run, f'run-{n:02d}-again'))
    again = run.program.log_text()
    if STORE_OPENED not in again:
        raise Failure('the next start does not say the store opened: ' + again[-1500:])
    figures['open_ms'].append(int(again.split(STORE_OPENED, 1)[1].split(' ', 1)[0]))
    errors = log_errors(again)
    if errors:
        raise Failure('the next start logged errors: ' + '\n'.join(errors[:5]))
    os.kill(run.program.proc.pid, signal.SIGTERM)
    if run.program.wait_exit(30) != 0:
        raise Failure('the second start did not end cleanly: ' + run.program.log_text()[-1500:])
    run.program.log.close()
    wait_until('the program gone from the accessibility bus', lambda: run.app() is None, limit=30)
    return took


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--binary', required=True)
    ap.add_argument('--sink', required=True)
    ap.add_argument('--shots', required=True)
    ap.add_argument('--runs', type=int, default=50)
    ap.add_argument('--messages', type=int, default=6000)
    ap.add_argument('--seed', type=int, default=int(time.time()))
    ap.add_argument('--keep', action='store_true')
    args = ap.parse_args()
    missing = harness.missing_tools()
    if missing:
        print('skipped: missing ' + ', '.join(missing))
        return run_e2e.SKIP
    if os.path.exists(args.shots):
        shutil.rmtree(args.shots)
    print(f'seed {args.seed}, {args.messages} messages of about 24 KB', flush=True)
    rng = random.Random(args.seed)
    run = run_e2e.Run(args)
    write_bulk(run.dovecot.maildir, args.messages, args.seed)
    failures = []
    passed = 0
    figures = {'exit': [], 'restart': [], 'open_ms': []}
    try:
        run.start()
        for step in (run_e2e.step_first_start, run_e2e.step_setup, run_e2e.step_list_filled):
            step(run)
        # The profile every run starts from: the address set up, its list
        # stored, nothing downloaded.
        os.kill(run.program.proc.pid, signal.SIGTERM)
        if run.program.wait_exit(60) != 0:
            raise Failure('the program did not end after the setup: ' + run.program.log_text()[-1500:])
        run.program.log.close()
        wait_until('the program gone from the accessibility bus', lambda: run.app() is None, limit=30)
        figures['folder'] = data_dir(run)
        saved = os.path.join(run.root, 'saved-profile')
        shutil.copytree(figures['folder'], saved)
        for n in range(1, args.runs + 1):
            try:
                took = one_run(run, n, saved, rng, figures)
                passed += 1
                print(f'ok   run {n}: exit {took:.2f} s after the signal', flush=True)
            except Exception as e:
                failures.append(n)
                print(f'FAIL run {n}: {e}', flush=True)
                run.shot(f'run-{n:02d}-failed', check=False)
                if run.program:
                    run.program.stop()
                with_app = run.app()
                if with_app is not None:
                    wait_until('the program gone', lambda: run.app() is None, limit=30)
    except Exception as e:
        print(f'FAIL set-up: {e}', flush=True)
        if run.program:
            print('--- program log (end) ---\n' + run.program.log_text()[-4000:])
        failures.append(0)
    finally:
        run.stop()
    exits = figures['exit']
    if exits:
        print(f'exit after the signal: median {statistics.median(exits):.2f} s, max {max(exits):.2f} s '
              f'over {len(exits)} runs')
    if figures['open_ms']:
        print(f'next start: store opened in median {statistics.median(figures["open_ms"])} ms, '
              f'max {max(figures["open_ms"])} ms; list shown after median '
              f'{statistics.median(figures["restart"]):.2f} s')
    print(f'shutdown during download: {passed} of {args.runs} runs passed'
          + (f', failed: {", ".join("set-up" if f == 0 else "run " + str(f) for f in failures)}' if failures else ''))
    return 0 if not failures else 1


if __name__ == '__main__':
    sys.exit(main())
