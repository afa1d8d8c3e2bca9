#!/usr/bin/python3
"""End-to-end run of the kelvaran binary: a new user's first start against a
private Dovecot and SMTP sink, driven through the window's accessibility
tree and the keyboard, with the server side checked by doveadm and the
sink's files. Each step leaves a screenshot in the screenshot folder.

Usage: run_e2e.py --binary PATH --sink PATH --shots DIR [--keep]
Prints one line per step and closes with "N passed, N failed"; exits 0
only when every step passed (77 when the tools are missing: skipped).
"""

import argparse
import os
import shutil
import sys
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import harness  # noqa: E402
from harness import Failure, wait_until  # noqa: E402
import messages  # noqa: E402

SKIP = 77


class Run:
    def __init__(self, args):
        self.args = args
        self.root = harness.new_root()
        self.desktop = harness.Desktop(self.root)
        self.dovecot = harness.Dovecot(self.root)
        self.sink = None
        self.program = None
        self.shots = args.shots
        self.step_no = 0

    # ---- the program's window ----

    def app(self):
        import atspi_tree
        return atspi_tree.application()

    def window(self):
        def found():
            app = self.app()
            if app is None and self.program and not self.program.running():
                raise Failure('the program ended: ' + self.program.log_text()[-1500:])
            return app
        return wait_until('the program on the accessibility bus', found, limit=60)

    def find(self, text, roles=None, exact=False):
        import atspi_tree
        return atspi_tree.find(self.window(), roles, text, exact)

    def find_all(self, text, roles=None, exact=False):
        import atspi_tree
        return atspi_tree.find_all(self.window(), roles, text, exact)

    def shown(self, text, roles=None):
        import atspi_tree
        return [n for n in self.find_all(text, roles, exact=True) if atspi_tree.visible(n)]

    def shown_like(self, text, roles=None):
        import atspi_tree
        return [n for n in self.find_all(text, roles) if atspi_tree.visible(n)]

    def choose(self, group, option):
        """Presses the option of that name inside the group of that name."""
        import atspi_tree
        panel = self.wait_for(f'the group "{group}"', group, ('panel', 'grouping', 'radio menu item'), exact=True)
        node = atspi_tree.find(panel, ('radio button', 'push button', 'toggle button'), option, exact=True)
        if node is None:
            raise Failure(f'no option "{option}" in "{group}"')
        atspi_tree.press(node)
        wait_until(f'"{option}" chosen in "{group}"', lambda: atspi_tree.checked(node), limit=10)

    def wait_for(self, what, text, roles=None, exact=False, limit=30.0):
        import atspi_tree
        return atspi_tree.wait_for(self.window, what, roles, text, exact, limit)

    def press(self, text, roles=('push button',), exact=False, limit=30.0):
        import atspi_tree
        node = self.wait_for(f'the control "{text}"', text, roles, exact, limit)
        atspi_tree.press(node)
        return node

    def frame(self):
        """The program's window on screen."""
        import atspi_tree
        app = self.window()
        for i in range(app.get_child_count()):
            child = app.get_child_at_index(i)
            if child is not None and atspi_tree.role(child) == 'frame' and atspi_tree.visible(child):
                return child
        raise Failure('no window of the program on screen')

    def reveal(self, node):
        """Scrolls the view under the pointer until the whole node is well
        inside the window (a view's clipping is not told to the tree)."""
        import atspi_tree
        margin = 40
        for _ in range(60):
            fx, fy, fw, fh = atspi_tree.extents(self.frame())
            x, y, w, h = atspi_tree.extents(node)
            if y >= fy + margin and y + h <= fy + fh - margin:
                return
            self.desktop.pointer(x + w // 2 if fx <= x + w // 2 <= fx + fw else fx + fw * 3 // 4, fy + fh // 2)
            self.desktop.scroll(down=y + h > fy + fh - margin)
            time.sleep(0.05)
        raise Failure(f'{atspi_tree.role(node)} "{atspi_tree.name(node)}" stays out of view')

    def click(self, node):
        """A left click in the middle of the node's visible part."""
        import atspi_tree
        self.reveal(node)
        x, y, w, h = atspi_tree.extents(node)
        wx, wy, ww, wh = atspi_tree.extents(self.frame())
        top, bottom = max(y, wy), min(y + h, wy + wh)
        self.desktop.click(x + min(w // 3, 60), (top + bottom) // 2)

    def fill(self, label, value, roles=('text', 'password text', 'entry'), secret=False):
        """Types `value` into the field of that name, as a person would: a
        click in the field, its text selected and replaced."""
        import atspi_tree
        node = self.wait_for(f'the field "{label}"', label, roles)
        wait_until(f'"{label}" enabled', lambda: atspi_tree.enabled(node), limit=60)
        self.click(node)
        wait_until(f'the focus in "{label}"', lambda: atspi_tree.focused(node), limit=10)
        self.desktop.keys('ctrl+a')
        self.desktop.type(value)
        # A password field tells nothing of its text.
        if not secret:
            wait_until(f'"{value}" in "{label}"', lambda: atspi_tree.text_of(node) == value, limit=10)
        return node

    def dump(self):
        import atspi_tree
        app = self.app()
        return atspi_tree.dump(app) if app else '(no application on the accessibility bus)'

    def shot(self, name):
        self.step_no += 1
        self.desktop.screenshot(os.path.join(self.shots, f'{self.step_no:02d}-{name}.png'))

    def start_program(self, args=(), log_name='kelvaran'):
        env = {'SSL_CERT_FILE': self.dovecot.cert, 'KELV_LANGUE': 'en', 'LANG': 'en_US.UTF-8', 'LC_ALL': 'en_US.UTF-8',
               'QT_QUICK_BACKEND': 'software'}
        return harness.Program(self.desktop, self.args.binary, args, env, log_name)

    # ---- set-up and tear-down ----

    def start(self):
        os.makedirs(self.shots, exist_ok=True)
        self.desktop.start()
        for name, raw in messages.inbox():
            self.dovecot.deliver(name, raw)
        self.dovecot.start()
        # The outgoing server as a provider's: STARTTLS, then a password.
        self.sink = harness.SmtpSink(self.root, self.args.sink,
                                     ['--tls', 'starttls', '--cert', self.dovecot.cert, '--key', self.dovecot.key,
                                      '--user', harness.USER, '--password', harness.PASSWORD])
        self.program = self.start_program()

    def stop(self):
        if self.program:
            self.program.stop()
        if self.sink:
            self.sink.stop()
        self.dovecot.stop()
        self.desktop.stop()
        if not self.args.keep:
            shutil.rmtree(self.root, ignore_errors=True)


# ---- the steps, in order; each one starts where the previous one ended ----

def step_first_start(run):
    run.window()
    # The first-run tour comes first; it can be skipped.
    run.press('Skip', exact=True)
    wait_until('the tour to close', lambda: run.find('Skip', ('push button',), exact=True) is None)
    # The welcome's button follows the sidebar's of the same name.
    wait_until('the welcome', lambda: len(run.shown('Add an account', ('push button',))) >= 2)


def step_setup(run):
    import atspi_tree
    atspi_tree.press(run.shown('Add an account', ('push button',))[-1])
    run.press('Other address', exact=True)
    run.fill('Your email address', harness.USER, roles=('text',))
    run.press('Continue', exact=True)
    # Nothing answers for this domain: the estimated settings are corrected by hand.
    run.wait_for('the server settings', 'IMAP host', ('text',), limit=60)
    run.fill('Password', harness.PASSWORD, roles=('password text', 'text'), secret=True)
    run.fill('IMAP host', 'localhost', roles=('text',))
    run.fill('IMAP port', str(run.dovecot.port), roles=('text',))
    run.choose('Incoming security', 'STARTTLS')
    run.fill('SMTP host', 'localhost', roles=('text',))
    run.fill('SMTP port', str(run.sink.port), roles=('text',))
    run.choose('Outgoing security', 'STARTTLS')
    run.shot('server-settings')
    run.press('Sign in', exact=True)
    run.wait_for('the address added', 'Address added', limit=90)
    run.press('Continue', exact=True)


def step_list_filled(run):
    for subject in (messages.PLAIN_SUBJECT, messages.HTML_SUBJECT, messages.ATTACHMENT_SUBJECT):
        run.wait_for(f'the row of "{subject}"', subject, limit=60)


def open_message(run, subject, body_text):
    row = run.wait_for(f'the row of "{subject}"', subject)
    run.click(row)
    # The reader shows it, and the server learns it was read.
    run.wait_for(f'the reader on "{subject}"', 'Star (s)', ('push button',), exact=True)
    if body_text:
        run.wait_for(f'the text of "{subject}"', body_text, limit=30)
    wait_until(f'"{subject}" read on the server',
               lambda: '\\Seen' in (run.dovecot.flags('INBOX', subject) or []), limit=30)


def step_open_plain(run):
    open_message(run, messages.PLAIN_SUBJECT, 'lunch on Thursday at noon')


def step_star(run):
    run.press('Star (s)', exact=True)
    run.wait_for('the star shown', 'Remove star (s)', ('push button',), exact=True)
    wait_until('the star on the server',
               lambda: '\\Flagged' in (run.dovecot.flags('INBOX', messages.PLAIN_SUBJECT) or []), limit=30)


def step_unread(run):
    # The reader's read-state button: the server, the list row and the button follow.
    row_unread = lambda: any('Unread' in atspi_name(n)
                             for n in run.shown_like(messages.PLAIN_SUBJECT, ('list item',)))
    run.press('Mark as unread (u)', exact=True)
    run.wait_for('the button turned', 'Mark as read (u)', ('push button',), exact=True)
    wait_until('the message unread on the server',
               lambda: '\\Seen' not in (run.dovecot.flags('INBOX', messages.PLAIN_SUBJECT) or ['\\Seen']), limit=30)
    wait_until('the row shown unread', row_unread, limit=30)
    run.press('Mark as read (u)', exact=True)
    wait_until('the message read again on the server',
               lambda: '\\Seen' in (run.dovecot.flags('INBOX', messages.PLAIN_SUBJECT) or []), limit=30)
    wait_until('the row shown read', lambda: not row_unread(), limit=30)


def step_reply(run):
    # The inline reply under the plain message, sent with its shortcut once
    # the undo delay is over: the sink has it, addressed to the sender.
    before = len(run.sink.messages())
    run.press('Reply to ', roles=('push button',))
    run.fill('Message', 'Thursday suits me.', roles=('text',))
    run.desktop.keys('ctrl+Return')
    wait_until('the reply at the sink', lambda: len(run.sink.messages()) == before + 1, limit=60)
    with open(os.path.join(run.sink.dir, sorted(run.sink.messages())[-1]), 'rb') as f:
        raw = f.read().decode('utf-8', 'replace')
    for part in ('Subject: Re: ' + messages.PLAIN_SUBJECT, 'bob@example.net', 'In-Reply-To: <e2e-1@example.net>',
                 'Thursday suits me.'):
        if part not in raw:
            raise Failure(f'the reply lacks "{part}": ' + raw[:600])


def step_open_html(run):
    open_message(run, messages.HTML_SUBJECT, None)
    run.wait_for('the heading of the message', messages.HTML_SUBJECT, ('heading',), exact=True)


def step_open_attachment(run):
    open_message(run, messages.ATTACHMENT_SUBJECT, 'The contract is attached.')
    run.wait_for('the attachment', 'contract.txt', limit=30)


def step_delete(run):
    run.press('Delete (#)', exact=True)
    wait_until('the message in Trash on the server',
               lambda: run.dovecot.flags('Trash', messages.ATTACHMENT_SUBJECT) is not None, limit=30)
    wait_until('the message gone from the INBOX on the server',
               lambda: run.dovecot.flags('INBOX', messages.ATTACHMENT_SUBJECT) is None, limit=30)
    wait_until('the row gone', lambda: not run.shown_like(messages.ATTACHMENT_SUBJECT, ('list item',)), limit=30)


def step_search(run):
    run.fill('Search', 'Lunch', roles=('text',))
    run.desktop.keys('Return')
    # The message that holds the word comes first (close ones may follow).
    run.wait_for('the search heading', 'Search: "Lunch"', ('heading',), exact=True)
    wait_until('the search results',
               lambda: (lambda rows: rows and messages.PLAIN_SUBJECT in atspi_name(rows[0]))(
                   run.shown_like('', ('list item',))), limit=30)
    run.shot('search-results')
    run.desktop.keys('Escape')
    run.wait_for('the whole list back', messages.HTML_SUBJECT, ('list item',), limit=30)


def atspi_name(node):
    import atspi_tree
    return atspi_tree.name(node)


def write_message(run, to, subject, body):
    run.press('Compose', exact=True)
    run.fill('To', to, roles=('text',))
    run.desktop.keys('Return')
    run.fill('Subject', subject, roles=('text',))
    run.fill('Message', body, roles=('text',))


def step_new_message(run):
    subject = 'Minutes of the meeting'
    before = len(run.sink.messages())
    write_message(run, 'bob@example.net', subject, 'Here are the minutes.')
    run.press('Send (', roles=('push button',))
    # Sent once the undo delay is over: the sink has it, and Sent its copy.
    wait_until('the message at the sink', lambda: len(run.sink.messages()) == before + 1, limit=60)
    with open(os.path.join(run.sink.dir, run.sink.messages()[-1]), 'rb') as f:
        raw = f.read().decode('utf-8', 'replace')
    if 'Subject: ' + subject not in raw or 'bob@example.net' not in raw:
        raise Failure('the sink holds another message: ' + raw[:400])
    wait_until('the copy in Sent', lambda: run.dovecot.flags('Sent', subject) is not None, limit=60)


def step_undo(run):
    subject = 'Second thoughts'
    before = len(run.sink.messages())
    write_message(run, 'carol@example.net', subject, 'Never mind.')
    run.press('Send (', roles=('push button',))
    run.press('Undo', exact=True, limit=10)
    # The draft comes back to the composer, and nothing more left.
    wait_until('the draft back', lambda: any(atspi_text(n) == subject for n in run.find_all('Subject', ('text',))),
               limit=20)
    if len(run.sink.messages()) != before:
        raise Failure('the undone message was sent')
    run.press('Discard this message', exact=True)


def step_restart(run):
    run.program.stop()
    wait_until('the program gone from the accessibility bus', lambda: run.app() is None, limit=30)
    run.program = run.start_program(log_name='kelvaran-2')
    # The list is there from the cache, without the deleted message, the star kept.
    for subject in (messages.PLAIN_SUBJECT, messages.HTML_SUBJECT):
        run.wait_for(f'the row of "{subject}" after the restart', subject, ('list item',), limit=60)
    if run.shown_like(messages.ATTACHMENT_SUBJECT, ('list item',)):
        raise Failure('the deleted message is listed again')
    row = run.wait_for('the starred row', messages.PLAIN_SUBJECT, ('list item',))
    run.click(row)
    run.wait_for('the star kept', 'Remove star (s)', ('push button',), exact=True)


def step_mailto(run):
    # A second start hands the link to the running program and ends.
    second = run.start_program(['mailto:dan@example.net?subject=Contract%20questions'], log_name='kelvaran-mailto')
    if second.wait_exit(30) != 0:
        raise Failure('the second start failed: ' + second.log_text()[-2000:])
    wait_until('the draft of the link',
               lambda: any(atspi_text(n) == 'Contract questions' for n in run.find_all('Subject', ('text',))),
               limit=30)
    run.wait_for('the link\'s recipient', 'dan@example.net', limit=10)
    run.press('Discard this message', exact=True)


def step_eml(run):
    # A message file given to a second start opens in a window of its own,
    # titled with its subject and showing its text.
    subject = 'Lease for the new office'
    path = os.path.join(run.root, 'lease.eml')
    with open(path, 'wb') as f:
        f.write(messages.eml_file(subject, 'The lease starts in March.'))
    second = run.start_program([path], log_name='kelvaran-eml')
    if second.wait_exit(30) != 0:
        raise Failure('the second start failed: ' + second.log_text()[-2000:])
    run.wait_for('the message window', subject, ('frame',), exact=True)
    run.wait_for('the text of the file', 'The lease starts in March.', limit=30)


def atspi_text(node):
    import atspi_tree
    return atspi_tree.text_of(node)


STEPS = [
    ('first start', step_first_start),
    ('setup', step_setup),
    ('list filled', step_list_filled),
    ('open plain', step_open_plain),
    ('star', step_star),
    ('unread', step_unread),
    ('reply', step_reply),
    ('open html', step_open_html),
    ('open attachment', step_open_attachment),
    ('delete', step_delete),
    ('search', step_search),
    ('new message', step_new_message),
    ('undo', step_undo),
    ('restart', step_restart),
    ('mailto', step_mailto),
    ('eml', step_eml),
]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--binary', required=True)
    ap.add_argument('--sink', required=True)
    ap.add_argument('--shots', required=True)
    ap.add_argument('--keep', action='store_true')
    ap.add_argument('--until', help='stop after this step')
    ap.add_argument('--hold', type=int, default=0, help='seconds to keep the session after a failure')
    args = ap.parse_args()
    missing = harness.missing_tools()
    if missing:
        print('skipped: missing ' + ', '.join(missing))
        return SKIP
    if os.path.exists(args.shots):
        shutil.rmtree(args.shots)
    run = Run(args)
    passed = failed = 0
    started = time.monotonic()
    try:
        try:
            run.start()
        except Exception as e:
            print(f'FAIL start of the peers and the program: {e}', flush=True)
            traceback.print_exc()
            print(f'e2e: 0 passed, 1 failed')
            return 1
        for name, step in STEPS:
            t = time.monotonic()
            try:
                step(run)
                run.shot(name.replace(' ', '-'))
                passed += 1
                print(f'ok   {name} ({time.monotonic() - t:.1f} s)', flush=True)
            except Exception as e:
                failed += 1
                run.shot(name.replace(' ', '-') + '-failed')
                print(f'FAIL {name}: {e}', flush=True)
                if not isinstance(e, Failure):
                    traceback.print_exc()
                print('--- accessibility tree ---\n' + run.dump()[:20000])
                if run.program:
                    print('--- program log (end) ---\n' + run.program.log_text()[-6000:])
                if args.hold:
                    import json
                    with open(os.path.join(run.root, 'session.json'), 'w') as f:
                        json.dump({k: run.desktop.env[k] for k in ('DISPLAY', 'DBUS_SESSION_BUS_ADDRESS')}, f)
                    print('holding the session in ' + run.root, flush=True)
                    time.sleep(args.hold)
                break
            if args.until == name:
                break
    finally:
        run.stop()
    print(f'e2e: {passed} passed, {failed} failed ({time.monotonic() - started:.0f} s)')
    return 0 if failed == 0 and passed > 0 else 1


if __name__ == '__main__':
    sys.exit(main())
