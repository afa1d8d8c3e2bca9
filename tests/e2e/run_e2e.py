#!/usr/bin/python3
"""End-to-end run of the kelvaran binary: a new user's first start against a
private Dovecot and SMTP sink, driven through the window's accessibility
tree and the keyboard, with the server side checked by doveadm and the
sink's files. Each step leaves a screenshot in the screenshot folder. The
binary's build tree is installed under the run's own ~/.local, as a new user
installs the program, and the desktop's mailto: handler is tried on it.
Later, the profile is signed in to a maker account whose lists service (the
build's stand-in, on loopback) gives the composer the user's mailing lists.

Usage: run_e2e.py --binary PATH --lists-service PATH --profile-settings PATH
                  --prepared-page PATH --sink PATH --shots DIR [--keep]
Prints one line per step and closes with "N passed, N failed"; exits 0
only when every step passed (77 when the tools are missing: skipped).
"""

import argparse
import contextlib
import os
import re
import shutil
import subprocess
import sys
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import harness  # noqa: E402
from harness import Failure, wait_until  # noqa: E402
import messages  # noqa: E402
import newsletter  # noqa: E402
import sealed  # noqa: E402

SKIP = 77


class Run:
    def __init__(self, args):
        self.args = args
        self.root = harness.new_root()
        self.desktop = harness.Desktop(self.root)
        self.dovecot = harness.Dovecot(self.root)
        self.sink = None
        self.lists = None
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
        try:
            wait_until(f'the focus in "{label}"', lambda: atspi_tree.focused(node), limit=3)
        except Failure:
            # The click met a popup of the field before (the recipients'
            # suggestions, which close as the field loses the focus): a
            # person clicks again.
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

    def shot(self, name, check=True):
        """The screen as a picture, and what the accessibility tree shows of
        it as text beside it."""
        self.step_no += 1
        base = os.path.join(self.shots, f'{self.step_no:02d}-{name}')
        self.desktop.screenshot(base + '.png')
        texts = self.shown_texts()
        with open(base + '.txt', 'w') as f:
            f.write('\n'.join(texts) + '\n')
        raw = [t for t in texts if raw_protocol_text(t)]
        if raw and check:
            raise Failure('the window shows a protocol\'s own words: ' + '; '.join(raw))

    def shown_texts(self):
        import atspi_tree
        app = self.app()
        if app is None:
            return []
        return [f'{atspi_tree.role(n)}: {atspi_tree.name(n)}' for n in atspi_tree.walk(app)
                if atspi_tree.visible(n) and atspi_tree.name(n).strip()]

    def start_program(self, args=(), log_name='kelvaran'):
        # The servers' self-signed certificate is in no trust store: the
        # setup shows it and the user accepts it.
        env = {'KELV_LANGUE': 'en', 'LANG': 'en_US.UTF-8', 'LC_ALL': 'en_US.UTF-8', 'QT_QUICK_BACKEND': 'software'}
        return harness.Program(self.desktop, self.args.binary, args, env, log_name)

    # ---- set-up and tear-down ----

    def start(self):
        os.makedirs(self.shots, exist_ok=True)
        self.desktop.start()
        for name, raw in messages.inbox() + sealed.messages(os.path.join(self.root, 'sealed')):
            self.dovecot.deliver(name, raw)
        self.dovecot.start()
        self.dovecot.create_mailbox(messages.KERNEL_FOLDER)
        for raw in messages.kernel_list():
            self.dovecot.save(messages.KERNEL_FOLDER, raw)
        self.dovecot.create_mailbox(newsletter.FOLDER)
        self.dovecot.save(newsletter.FOLDER, newsletter.message())
        # The outgoing server as a provider's: STARTTLS, then a password.
        self.sink = harness.SmtpSink(self.root, self.args.sink,
                                     ['--tls', 'starttls', '--cert', self.dovecot.cert, '--key', self.dovecot.key,
                                      '--user', harness.USER, '--password', harness.PASSWORD,
                                      '--reject-address', REFUSED_RECIPIENT])
        self.program = self.start_program()

    def stop(self):
        if self.program:
            self.program.stop()
        if self.sink:
            self.sink.stop()
        if self.lists:
            self.lists.stop()
        self.dovecot.stop()
        self.desktop.stop()
        if not self.args.keep:
            shutil.rmtree(self.root, ignore_errors=True)


# What a server or the socket says, which the window must put in its own
# words (the details and the log keep them).
RAW_PROTOCOL_TEXT = [
    re.compile(r'\b(IMAP|SMTP|POP3)\s*:\s'),                   # "IMAP: no response"
    re.compile(r'\[[A-Z][A-Z-]{3,}\]'),                         # an IMAP response code
    re.compile(r'\b[45]\d\d[ -][245]\.\d{1,3}\.\d{1,3}\b'),      # an SMTP reply with its enhanced code
    # The socket's words ("Connection refused" is also the window's own
    # headline of a refused sign-in, so it is not among them).
    re.compile(r'\b(could not resolve|connection reset|no route to host|broken pipe)\b', re.IGNORECASE),
    re.compile(r'\b(erreur réseau|errno|os error)\b', re.IGNORECASE),
]


def raw_protocol_text(text):
    return any(p.search(text) for p in RAW_PROTOCOL_TEXT)


# ---- the steps, in order; each one starts where the previous one ended ----

def step_first_start(run):
    run.window()
    # The first-run tour comes first; it can be skipped.
    run.press('Skip', exact=True)
    wait_until('the tour to close', lambda: run.find('Skip', ('push button',), exact=True) is None)
    # The welcome's button follows the sidebar's of the same name; its
    # heading and explanation are read out too.
    wait_until('the welcome', lambda: len(run.shown('Add an account', ('push button',))) >= 2)
    run.wait_for('the welcome\'s heading', 'Add your email address', ('heading',), exact=True, limit=10)
    run.wait_for('the welcome\'s explanation', 'Kelvaran connects to your current mailbox: no account to create.',
                 ('label',), exact=True, limit=10)


def step_setup(run):
    import atspi_tree
    atspi_tree.press(run.shown('Add an account', ('push button',))[-1])
    run.press('Other address', exact=True)
    run.fill('Your email address', harness.USER, roles=('text',))
    run.press('Continue', exact=True)
    # Nothing answers for this domain: the estimated settings are corrected by hand.
    run.wait_for('the server settings', 'IMAP host', ('text',), limit=60)
    # A mistyped password first: the servers' refusal is told in the
    # window's words (the screenshot's texts are checked for theirs).
    run.fill('Password', harness.PASSWORD + 'x', roles=('password text', 'text'), secret=True)
    run.fill('IMAP host', 'localhost', roles=('text',))
    run.fill('IMAP port', str(run.dovecot.port), roles=('text',))
    run.choose('Incoming security', 'STARTTLS')
    run.fill('SMTP host', 'localhost', roles=('text',))
    run.fill('SMTP port', str(run.sink.port), roles=('text',))
    run.choose('Outgoing security', 'STARTTLS')
    run.shot('server-settings')
    run.press('Sign in', exact=True)
    accepted = accept_certificate(run)
    run.wait_for('the refusal of the password', REFUSED_PASSWORD, exact=False, limit=60)
    run.shot('password-refused')
    run.fill('Password', harness.PASSWORD, roles=('password text', 'text'), secret=True)
    run.press('Sign in', exact=True)
    accepted += accept_certificate(run)
    run.wait_for('the address added', 'Address added', limit=90)
    if accepted == 0:
        raise Failure('the self-signed certificate was taken without asking')
    run.press('Continue', exact=True)


REFUSED_PASSWORD = 'The server refused the user name or password. Check them, then try again.'
ACCEPT_CERTIFICATE = 'Accept the certificate and sign in'


def accept_certificate(run):
    """The servers' certificate is self-signed: the window shows its
    fingerprint (IMAP's and SMTP's) and accepts exactly that certificate.
    Waits for the sign-in's outcome; the number of notices accepted."""
    import atspi_tree
    expected = certificate_fingerprint(run.dovecot.cert)
    accepted = 0
    while True:
        got = wait_until('the outcome of the sign-in',
                         lambda: run.find('Address added') or run.find(REFUSED_PASSWORD)
                         or run.find(ACCEPT_CERTIFICATE, ('push button',), exact=True), limit=90)
        if atspi_name(got) != ACCEPT_CERTIFICATE:
            return accepted
        if accepted == 2:
            raise Failure('the certificate is asked for again after it was accepted for IMAP and SMTP')
        notice = run.wait_for('the certificate notice', 'SHA-256 fingerprint:', ('label',), limit=10)
        shown = atspi_name(notice).split('SHA-256 fingerprint:')[1].split()
        if not shown or any(line != expected for line in shown if ':' in line):
            raise Failure(f'the window shows another fingerprint than the server\'s {expected}: {atspi_name(notice)}')
        run.shot('certificate-shown')
        wait_until('the accept button enabled', lambda: atspi_tree.enabled(got), limit=30)
        atspi_tree.press(got)
        accepted += 1
        wait_until('the certificate notice gone',
                   lambda: run.find(ACCEPT_CERTIFICATE, ('push button',), exact=True) is None, limit=30)


def certificate_fingerprint(path):
    out = subprocess.run(['openssl', 'x509', '-in', path, '-noout', '-fingerprint', '-sha256'], check=True,
                         capture_output=True, text=True).stdout
    return out.strip().split('=', 1)[1].upper()


def step_list_filled(run):
    for subject in (messages.PLAIN_SUBJECT, messages.HTML_SUBJECT, messages.ATTACHMENT_SUBJECT):
        run.wait_for(f'the row of "{subject}"', subject, limit=60)


def open_message(run, subject, body_text):
    row = run.wait_for(f'the row of "{subject}"', subject)
    run.click(row)
    # The reader shows it, and the server learns it was read.
    run.wait_for(f'the reader on "{subject}"', 'Add star (s)', ('push button',), exact=True)
    if body_text:
        run.wait_for(f'the text of "{subject}"', body_text, limit=30)
    wait_until(f'"{subject}" read on the server',
               lambda: '\\Seen' in (run.dovecot.flags('INBOX', subject) or []), limit=30)


def step_open_plain(run):
    open_message(run, messages.PLAIN_SUBJECT, 'lunch on Thursday at noon')


def step_star(run):
    run.press('Add star (s)', exact=True)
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
    # The subject over the message reads as a plain text of its own; the
    # list's rows carry theirs inside their names.
    run.wait_for('the subject of the message', messages.HTML_SUBJECT, ('label',), exact=True)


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
    # The row that took its place opens, as the stored choice ("next") says.
    run.wait_for('the next message open', messages.HTML_SUBJECT, ('label',), exact=True)


def step_search(run):
    run.fill('Search', 'Lunch', roles=('text',))
    run.desktop.keys('Return')
    # The message that holds the word comes first (close ones may follow).
    # The list's title reads as plain text beside its count.
    run.wait_for('the search title', 'Search: "Lunch"', ('label',), exact=True)
    wait_until('the search results',
               lambda: (lambda rows: rows and messages.PLAIN_SUBJECT in atspi_name(rows[0]))(
                   run.shown_like('', ('list item',))), limit=30)
    run.shot('search-results')
    run.desktop.keys('Escape')
    run.wait_for('the whole list back', messages.HTML_SUBJECT, ('list item',), limit=30)


def step_send_keeps_search(run):
    # A message read among a search's results, then a message written and
    # sent: what follows the send (the folder counts, the Sent folder read
    # again) leaves the user where they were; 10 s after the message
    # reached the server the search is still shown and the message open.
    run.fill('Search', 'Lunch', roles=('text',))
    run.desktop.keys('Return')
    run.wait_for('the search title', 'Search: "Lunch"', ('label',), exact=True)
    row = wait_until('the result', lambda: next(iter(run.shown_like(messages.PLAIN_SUBJECT, ('list item',))), None),
                     limit=30)
    run.click(row)
    run.wait_for('the result open', messages.PLAIN_SUBJECT, ('label',), exact=True)
    subject = 'Written beside a search'
    before = len(run.sink.messages())
    write_message(run, 'carol@example.net', subject, 'Sent while a search is shown.')
    run.press('Send (', roles=('push button',))
    wait_until(f'"{subject}" at the sink', lambda: len(run.sink.messages()) == before + 1, limit=60)
    wait_until('the copy in Sent', lambda: run.dovecot.flags('Sent', subject) is not None, limit=60)
    time.sleep(10)
    run.shot('search-kept-after-send')
    if not run.shown('Search: "Lunch"', ('label',)):
        raise Failure('the search ended after the send')
    if not run.shown(messages.PLAIN_SUBJECT, ('label',)):
        raise Failure('the message read closed after the send')
    # Escape leaves the search, and the message opened from it closes.
    run.desktop.keys('Escape')
    run.wait_for('the whole list back', messages.HTML_SUBJECT, ('list item',), limit=30)


def step_escape_closes(run):
    # With no search, no checked row and nothing typed, Escape closes the
    # open message and the reader empties.
    open_message(run, messages.HTML_SUBJECT, None)
    run.desktop.keys('Escape')
    wait_until('the reader empty', lambda: not run.shown('Add star (s)', ('push button',))
               and not run.shown(messages.HTML_SUBJECT, ('label',)), limit=15)


def step_move(run):
    # The row menu's "Move to…" turns the menu to the account's folders;
    # the message goes to Archive on the server and leaves the list.
    import atspi_tree
    subject = messages.HTML_SUBJECT
    row = run.wait_for(f'the row of "{subject}"', subject, ('list item',))
    run.reveal(row)
    x, y, w, h = atspi_tree.extents(row)
    run.desktop.right_click(x + w // 2, y + h // 2)
    before = {atspi_tree.extents(n) for n in run.shown('Archive', ('push button',))}
    run.press('Move to…', exact=True, limit=10)
    target = wait_until('the folders of the menu',
                        lambda: next((n for n in run.shown('Archive', ('push button',))
                                      if atspi_tree.extents(n) not in before), None), limit=10)
    run.shot('move-to-folders')
    atspi_tree.press(target)
    wait_until('the message in Archive on the server', lambda: run.dovecot.flags('Archive', subject) is not None,
               limit=30)
    wait_until('the message gone from the INBOX on the server', lambda: run.dovecot.flags('INBOX', subject) is None,
               limit=30)
    wait_until('the row gone', lambda: not run.shown_like(subject, ('list item',)), limit=30)


# The settings pages the run opens, and their titles in French, English and
# German; the language is chosen on the appearance page.
SETTINGS_PAGES = [
    ('Adresses mail', 'Email addresses', 'E-Mail-Adressen'),
    ('Boîte de réception', 'Inbox', 'Posteingang'),
    ('Rédaction', 'Writing', 'Verfassen'),
    ('Confidentialité', 'Privacy', 'Datenschutz'),
    ('Stockage et mises à jour', 'Storage and updates', 'Speicher und Updates'),
    ('Aide et à propos', 'Help and about', 'Hilfe und Info'),
    ('Apparence et langue', 'Appearance and language', 'Darstellung und Sprache'),
]
SETTINGS_TITLE = ('Réglages', 'Settings', 'Einstellungen')
LANGUAGE_LABEL = ('Langue', 'Language', 'Sprache')
LANGUAGE_NAME = ('Français', 'English', 'Deutsch')
SETTINGS_CLOSE = ('Fermer (Échap)', 'Close (Esc)', 'Schließen (Esc)')


def settings_frame(run, lang=None):
    import atspi_tree
    titles = SETTINGS_TITLE if lang is None else (SETTINGS_TITLE[lang],)
    app = run.window()
    for i in range(app.get_child_count()):
        child = app.get_child_at_index(i)
        if atspi_tree.role(child) == 'frame' and atspi_tree.visible(child) and atspi_tree.name(child) in titles:
            return child
    return None


def settings_page_title(run, title):
    """The title of the page shown, not the navigation's entry of that name."""
    import atspi_tree
    frame = settings_frame(run)
    for node in atspi_tree.find_all(frame, ('label', 'heading'), title, exact=True):
        parent = node.get_parent()
        if atspi_tree.visible(node) and atspi_tree.role(parent) != 'page tab':
            return node
    return None


def choose_language(run, current, lang):
    """Chooses the language `lang` on the appearance page, the window being
    in `current`; the whole window follows at once."""
    import atspi_tree
    appearance = SETTINGS_PAGES[-1][current]
    atspi_tree.press(wait_until(f'the page "{appearance}"',
                                lambda: atspi_tree.find(settings_frame(run), ('page tab',), appearance, exact=True),
                                limit=10))
    # The drop-down has no name of its own: it is the page's one combo box,
    # on the line titled "Language".
    wait_until(f'the line "{LANGUAGE_LABEL[current]}"',
               lambda: atspi_tree.find(settings_frame(run), ('label',), LANGUAGE_LABEL[current], exact=True), limit=10)
    atspi_tree.press(wait_until('the language choice',
                                lambda: atspi_tree.find(settings_frame(run), ('combo box',)), limit=10))
    atspi_tree.press(wait_until(f'the option "{LANGUAGE_NAME[lang]}"',
                                lambda: atspi_tree.find(settings_frame(run), ('list item',), LANGUAGE_NAME[lang],
                                                        exact=True), limit=10))
    wait_until(f'the settings window titled "{SETTINGS_TITLE[lang]}"', lambda: settings_frame(run, lang), limit=10)


def step_settings(run):
    import atspi_tree
    run.press('Settings', exact=True)
    wait_until('the settings window', lambda: settings_frame(run, 1), limit=30)
    current = 1
    for lang, code in ((0, 'fr'), (1, 'en'), (2, 'de')):
        choose_language(run, current, lang)
        current = lang
        for n, page in enumerate(SETTINGS_PAGES, 1):
            title = page[lang]
            atspi_tree.press(wait_until(f'the page "{title}" in the navigation',
                                        lambda: atspi_tree.find(settings_frame(run), ('page tab',), title, exact=True),
                                        limit=10))
            wait_until(f'the page titled "{title}"', lambda: settings_page_title(run, title), limit=10)
            run.shot(f'settings-{code}-{n}')
    # Back to English, which the main window follows too.
    choose_language(run, current, 1)
    run.press(SETTINGS_CLOSE[1], exact=True)
    wait_until('the settings window closed', lambda: settings_frame(run) is None, limit=10)
    run.wait_for('the main window in English', 'Compose', ('push button',), exact=True, limit=10)


THEME_NAMES = {'dark': 'Dark', 'light': 'Light'}


def screen_brightness(run):
    """The mean brightness of the program's window on screen, 0 (black) to
    1 (white)."""
    import atspi_tree
    path = os.path.join(run.root, 'brightness.png')
    run.desktop.screenshot(path)
    x, y, w, h = atspi_tree.extents(run.frame())
    out = subprocess.run(['convert', path, '-crop', f'{w}x{h}+{max(0, x)}+{max(0, y)}', '+repage', '-colorspace',
                          'Gray', '-format', '%[fx:mean]', 'info:'],
                         capture_output=True, text=True, timeout=30, check=True).stdout
    return float(out.strip())


def open_appearance_page(run):
    """Opens the settings window, in English, at its appearance page."""
    import atspi_tree
    run.press('Settings', exact=True)
    wait_until('the settings window', lambda: settings_frame(run, 1), limit=30)
    appearance = SETTINGS_PAGES[-1][1]
    atspi_tree.press(wait_until(f'the page "{appearance}"',
                                lambda: atspi_tree.find(settings_frame(run), ('page tab',), appearance, exact=True),
                                limit=10))


def step_theme(run):
    # The dark theme chosen in the settings: the window turns dark at once,
    # and light again when the light one is chosen.
    import atspi_tree
    open_appearance_page(run)
    light = screen_brightness(run)
    for theme, darker in (('dark', True), ('light', False)):
        option = wait_until(f'the theme "{THEME_NAMES[theme]}"',
                            lambda: atspi_tree.find(settings_frame(run), ('radio button', 'push button', 'list item',
                                                                           'check box', 'toggle button'),
                                                    THEME_NAMES[theme], exact=True), limit=10)
        atspi_tree.press(option)
        if darker:
            wait_until('the window dark', lambda: screen_brightness(run) < light - 0.25, limit=10)
            run.shot('theme-dark')
        else:
            wait_until('the window light again', lambda: screen_brightness(run) > light - 0.05, limit=10)
    run.press(SETTINGS_CLOSE[1], exact=True)
    wait_until('the settings window closed', lambda: settings_frame(run) is None, limit=10)


QUOTE_ALTERED = 'Quote altered: edit or remove it by hand. The message stays protected.'
QUOTE_REMOVED = 'Quote removed: the message no longer includes the encrypted email.'


def import_certificate(run):
    """The user's S/MIME certificate imported on the address's settings
    page, the file chosen in the desktop's file dialog."""
    import atspi_tree
    run.press('Settings', exact=True)
    wait_until('the settings window', lambda: settings_frame(run, 1), limit=30)
    page = SETTINGS_PAGES[0][1]
    atspi_tree.press(wait_until(f'the page "{page}"',
                                lambda: atspi_tree.find(settings_frame(run), ('page tab',), page, exact=True),
                                limit=10))
    choose = 'Import a certificate'

    def button():
        frame = settings_frame(run)
        node = atspi_tree.find(frame, ('push button',), choose, exact=True) if frame else None
        if node is None and frame is not None:
            # The list of addresses first: the address's own page holds it.
            entry = atspi_tree.find(frame, ('push button', 'list item', 'page tab'), harness.USER)
            if entry is not None:
                atspi_tree.press(entry)
        return node
    atspi_tree.press(wait_until(f'the button "{choose}"', button, limit=20))
    path = os.path.join(run.root, 'sealed', sealed.CERTIFICATE_FILE)
    wait_until('the file dialog', lambda: run.find('File name', ('text', 'entry')) or run.find('', ('file chooser',)),
               limit=20)
    time.sleep(0.5)
    run.desktop.type(path)
    run.desktop.keys('Return')
    run.wait_for('the chosen file', sealed.CERTIFICATE_FILE, ('label',), exact=True, limit=20)
    # A click in the password field, whose window then takes the keys (a
    # password field tells the tree nothing of its focus); Enter imports.
    field = run.wait_for('the field "File password"', 'File password', ('password text', 'text'), exact=True)
    x, y, w, h = atspi_tree.extents(field)
    run.desktop.click(x + w // 2, y + h // 2)
    time.sleep(0.3)
    run.desktop.type(sealed.CERTIFICATE_PASSWORD)
    run.desktop.keys('Return')
    run.wait_for('the certificate imported', 'Certificate imported: ', limit=30)
    run.press(SETTINGS_CLOSE[1], exact=True)
    wait_until('the settings window closed', lambda: settings_frame(run) is None, limit=10)


def step_quote_line_kept(run):
    # A reply to an encrypted message that cannot be encrypted offers to
    # remove the quote. The sender's name, the quote's short last line, is
    # in the user's own words: the quote cannot be told from them, and the
    # reply is left as written, saying so.
    import atspi_tree
    import_certificate(run)
    # The last row of the list: the list scrolled to its end, the row is
    # clicked in its part inside the window (no scroll brings it further
    # from the window's edge).
    row = run.wait_for(f'the row of "{sealed.ENVELOPED_SUBJECT}"', sealed.ENVELOPED_SUBJECT, ('list item',))
    x, y, w, h = atspi_tree.extents(row)
    fx, fy, fw, fh = atspi_tree.extents(run.frame())
    run.desktop.pointer(x + w // 2, fy + fh // 2)
    for _ in range(10):
        run.desktop.scroll(down=True)
        time.sleep(0.05)
    time.sleep(0.3)
    x, y, w, h = atspi_tree.extents(row)
    top, bottom = max(y, fy), min(y + h, fy + fh)
    run.desktop.click(x + min(w // 3, 60), (top + bottom) // 2)
    run.wait_for('the decrypted text', 'The figures are in the attached sheet.', limit=30)
    run.press('Reply to ', roles=('push button',))
    run.fill('Message', f'Thanks {sealed.SIGN_OFF}, noted.', roles=('text',))
    run.press('Remove the quote', exact=True, limit=20)
    run.wait_for('the quote kept', QUOTE_ALTERED, limit=10)
    if run.shown(QUOTE_REMOVED):
        raise Failure('the quote was removed although its last line stands in the reply')
    run.shot('quote-kept')
    # The reply emptied, then closed: nothing of it is kept.
    run.desktop.keys('ctrl+a')
    run.desktop.keys('BackSpace')
    run.desktop.keys('Escape')
    wait_until('the reply closed', lambda: not run.shown('Remove the quote', ('push button',)), limit=15)


def step_quit(run):
    # Closing the window, with no notification area to stay in, quits:
    # the program ends in order and says so.
    run.desktop.close_window('Kelvaran')
    status = run.program.wait_exit(30)
    log = run.program.log_text()
    if status != 0:
        raise Failure(f'the program ended with status {status}: ' + log[-2000:])
    for said in ('fenêtre fermée : l\'appli quitte',):
        if said not in log:
            raise Failure(f'the log lacks "{said}": ' + log[-2000:])
    if 'arrêt :' in log:
        raise Failure('the shutdown reported a fault: ' + log[log.index('arrêt :') - 200:][:1500])
    wait_until('the program gone from the accessibility bus', lambda: run.app() is None, limit=30)


def atspi_name(node):
    import atspi_tree
    return atspi_tree.name(node)


def sink_last(run):
    """The last message the sink accepted: its text and its envelope."""
    import json
    names = sorted(run.sink.messages(), key=lambda n: int(n.split('.')[0]))
    base = os.path.join(run.sink.dir, names[-1][:-len('.eml')])
    with open(base + '.eml', 'rb') as f:
        raw = f.read().decode('utf-8', 'replace')
    with open(base + '.json') as f:
        envelope = json.load(f)
    return raw, envelope


def send_and_check(run, subject, recipients, before):
    """Sends the open composer and checks what reached the sink: one more
    message, with that subject, to exactly those recipients."""
    run.press('Send (', roles=('push button',))
    wait_until(f'"{subject}" at the sink', lambda: len(run.sink.messages()) == before + 1, limit=60)
    raw, envelope = sink_last(run)
    if 'Subject: ' + subject not in raw:
        raise Failure(f'the sink holds another message than "{subject}": ' + raw[:400])
    if sorted(a.lower() for a in envelope['to']) != sorted(a.lower() for a in recipients):
        raise Failure(f'"{subject}" went to {envelope["to"]}, not {recipients}')
    return raw


def write_message(run, to, subject, body):
    run.press('Compose', exact=True)
    run.fill('To', to, roles=('text',))
    run.desktop.keys('Return')
    run.fill('Subject', subject, roles=('text',))
    run.fill('Message', body, roles=('text',))


def step_server_down(run):
    # The server stops: a refresh says so in the window's words, and the
    # notice goes once the server is back and the list is refreshed.
    before = set(run.shown_texts())
    run.dovecot.stop_server()
    run.press('Check for new mail', exact=True)
    notice = wait_until('the refresh notice', lambda: [t for t in run.shown_texts()
                                                        if t.startswith('label: ') and t not in before
                                                        and 'refresh' in t.lower()], limit=60)
    run.shot('server-down')
    run.dovecot.start_again()
    run.press('Check for new mail', exact=True)
    wait_until('the notice gone', lambda: not any(t in run.shown_texts() for t in notice), limit=60)


def answer_discard(run, dialog):
    """Answers "Discard" to the question of the composer's discard button;
    the composer then closes."""
    import atspi_tree
    button = atspi_tree.find(dialog, ('push button',), 'Discard', exact=True)
    if button is None:
        raise Failure('the question offers no "Discard"')
    atspi_tree.press(button)
    wait_until('the composer closed', lambda: not run.shown('Discard this message', ('push button',)), limit=10)


def discard_draft(run):
    # A draft with text asks first; the composer then closes.
    run.press('Discard this message', exact=True)
    answer_discard(run, run.wait_for('the question', 'Discard this message?', ('dialog',), exact=True, limit=10))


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


# The maker account's mailing lists, in the service's order: an emptied To
# field offers the first three; none of the names holds "bob".
MAILING_LISTS = [
    ('book-club', 'Book club', 12),
    ('choir', 'Choir', 30),
    ('garden', 'Garden volunteers', 8),
    ('neighbours', 'Neighbours', 45),
    ('running', 'Running group', 5),
]
LISTS_TOKEN = 'e2e-maker-session'


def suggestion_rows(run):
    """The names of the rows of the suggestions card on screen, top to
    bottom: the list items inside the card's own box."""
    import atspi_tree
    cards = run.shown('Suggestions', ('list',))
    if not cards:
        return []
    cx, cy, cw, ch = atspi_tree.extents(cards[0])
    rows = []
    for node in run.shown_like('', ('list item',)):
        x, y, w, h = atspi_tree.extents(node)
        if cx <= x and x + w <= cx + cw and cy <= y and y + h <= cy + ch:
            rows.append((y, atspi_name(node)))
    return [name for _, name in sorted(rows)]


def list_detail(subscribers):
    return f'Newsletter: {subscribers} subscribers, each gets their own copy'


def step_lists_in_emptied_to(run):
    # Signed in to a maker account that has five mailing lists: an address
    # typed in To offers the address book's rows; wiped, it leaves the
    # user's first three lists as the suggestions, each told as a
    # newsletter; typed again, the address book's rows take their place.
    run.lists = harness.ListsService(run.args.lists_service, LISTS_TOKEN, MAILING_LISTS)
    checked_output('the maker account\'s settings',
                   [run.args.profile_settings, 'listes_base_url=' + run.lists.url,
                    'directory_session_token=' + LISTS_TOKEN, 'directory_account_id=e2e-maker-account'],
                   run.desktop.env)
    offered = [name for _, name, _ in MAILING_LISTS[:3]]
    lists = {name for _, name, _ in MAILING_LISTS}

    # Typed letter by letter: the answer for "b" may still hold "Book club";
    # the one for "bob" holds the address book's rows alone.
    def addresses_only():
        rows = suggestion_rows(run)
        return rows if any('bob' in r.lower() for r in rows) and not lists.intersection(rows) else None

    def typed_bob(when):
        try:
            return wait_until('the address suggestions for "bob"', addresses_only, limit=20)
        except Failure:
            raise Failure(f'"bob" typed {when} offers {suggestion_rows(run)}, not the address book\'s rows alone')

    run.press('Compose', exact=True)
    run.fill('To', 'bob', roles=('text',))
    typed = typed_bob('first')
    run.desktop.keys('ctrl+a', 'BackSpace')
    try:
        wait_until('the three lists offered', lambda: suggestion_rows(run) == offered, limit=10)
    except Failure:
        raise Failure(f'the emptied To field offers {suggestion_rows(run)}, not {offered} (typed, it offered {typed})')
    for _, name, subscribers in MAILING_LISTS:
        shown = bool(run.shown(list_detail(subscribers), ('label',)))
        if shown != (name in offered):
            raise Failure(f'the list "{name}" is ' + ('not told as a newsletter' if name in offered
                                                      else 'offered beyond the first three'))
    run.shot('lists-in-emptied-to')
    run.desktop.type('bob')
    typed_bob('again')
    close_draft(run)


REFUSED_RECIPIENT = 'nobody@example.net'


# Typed addresses of 6, 16, 40 and 80 characters: the short ones fit in a
# string's inline buffer, the long ones do not.
TYPED_ADDRESSES = [
    'a@b.cd',
    'ann.lee@mail.org',
    'margaret.thompson-whitfield@examples.org',
    'accounts.payable.and.billing.department.regional.office.north@invoice.example.eu',
]
# Five characters cannot make an address whose domain has a dot and a part
# of two characters after it: refused, in words that name what was typed.
SHORT_ADDRESS = 'a@b.c'


def compose_to_typed(run, address, subject):
    """A new message with `address` typed in To and left there, the focus
    moved on with Tab, then a click in Subject, as most people do. The Tab
    closes the suggestions first: an address sent to before (a@b.cd for
    a@b.c) is suggested in a popup that lies over Subject, and a click aimed
    at Subject would pick it."""
    import atspi_tree
    run.press('Compose', exact=True)
    to = run.fill('To', address, roles=('text',))
    run.desktop.keys('Tab')
    wait_until('the focus out of "To"', lambda: not atspi_tree.focused(to), limit=10)
    run.fill('Subject', subject, roles=('text',))
    run.fill('Message', 'Sent to a typed address.', roles=('text',))


def step_typed_addresses(run):
    # Sent to exactly the typed address, whatever its length.
    for address in TYPED_ADDRESSES:
        subject = f'Typed address of {len(address)} characters'
        before = len(run.sink.messages())
        compose_to_typed(run, address, subject)
        send_and_check(run, subject, [address], before)
    before = len(run.sink.messages())
    compose_to_typed(run, SHORT_ADDRESS, 'Typed address of 5 characters')
    run.press('Send (', roles=('push button',))
    run.wait_for('the refusal', f'Invalid address: {SHORT_ADDRESS}', ('label',), exact=True, limit=30)
    if len(run.sink.messages()) != before:
        raise Failure('a message to an invalid address reached the sink')
    discard_draft(run)


def step_pasted_list(run):
    # A list of addresses pasted into To at once, as copied from another
    # program: each becomes a recipient.
    addresses = ['hugo@example.org', 'ines.moreau@example.org', 'jan@example.org']
    pasted = f'Hugo Blanc <{addresses[0]}>, {addresses[1]}; {addresses[2]}'
    subprocess.run(['xclip', '-selection', 'clipboard'], input=pasted.encode(), env=run.desktop.env, check=True,
                   timeout=10)
    subject = 'A pasted list'
    before = len(run.sink.messages())
    run.press('Compose', exact=True)
    field = run.wait_for('the field "To"', 'To', ('text',))
    run.click(field)
    run.desktop.keys('ctrl+v')
    run.fill('Subject', subject, roles=('text',))
    run.fill('Message', 'Sent to a pasted list.', roles=('text',))
    send_and_check(run, subject, addresses, before)


def step_reply_all(run):
    # Reply all to a message sent to the user and a colleague: the sender
    # and the colleague get it, the user's own address does not.
    open_message(run, messages.TEAM_SUBJECT, 'at the lake house')
    before = len(run.sink.messages())
    run.press('Reply all', roles=('push button',))
    run.fill('Message', 'Count me in.', roles=('text',))
    raw = send_and_check(run, 'Re: ' + messages.TEAM_SUBJECT, ['frank@example.net', messages.TEAM_CC], before)
    for part in ('In-Reply-To: <e2e-5@example.net>', 'Count me in.'):
        if part not in raw:
            raise Failure(f'the reply to all lacks "{part}": ' + raw[:600])


def step_forward(run):
    # Forward in the text: a new recipient, the subject marked, the
    # forwarded text in the body (left as the composer wrote it).
    open_message(run, messages.TEAM_SUBJECT, 'at the lake house')
    before = len(run.sink.messages())
    run.press('Forward', roles=('push button',))
    run.fill('To', 'kim@example.org', roles=('text',))
    raw = send_and_check(run, 'Fwd: ' + messages.TEAM_SUBJECT, ['kim@example.org'], before)
    if 'lake house' not in raw:
        raise Failure('the forward lacks the forwarded text: ' + raw[:800])


def step_mark_offline(run):
    # Marked unread while the server is down: the window shows it at once,
    # and the server has it once it is back.
    open_message(run, messages.TEAM_SUBJECT, 'at the lake house')
    run.dovecot.stop_server()
    run.press('Mark as unread (u)', exact=True)
    run.wait_for('the button turned', 'Mark as read (u)', ('push button',), exact=True)
    run.dovecot.start_again()
    run.press('Check for new mail', exact=True)
    wait_until('the message unread on the server',
               lambda: '\\Seen' not in (run.dovecot.flags('INBOX', messages.TEAM_SUBJECT) or ['\\Seen']), limit=90)
    run.press('Mark as read (u)', exact=True)
    wait_until('the message read again on the server',
               lambda: '\\Seen' in (run.dovecot.flags('INBOX', messages.TEAM_SUBJECT) or []), limit=30)


def step_refused_recipient(run):
    # The outgoing server refuses the recipient (550 5.1.1): the composer
    # stays open and says so in its own words; nothing reaches the sink.
    before = len(run.sink.messages())
    write_message(run, REFUSED_RECIPIENT, 'Lost letter', 'Is anyone there?')
    run.press('Send (', roles=('push button',))
    run.wait_for('the refusal told', "Message not sent: The server refused a recipient's address.", ('label',),
                 limit=60)
    run.shot('recipient-refused')
    if len(run.sink.messages()) != before:
        raise Failure('a message to a refused recipient reached the sink')
    discard_draft(run)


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
    discard_draft(run)


def step_restart(run):
    run.program = run.start_program(log_name='kelvaran-2')
    # The list is there from the cache, without the deleted and the moved
    # message, the star kept.
    run.wait_for(f'the row of "{messages.PLAIN_SUBJECT}" after the restart', messages.PLAIN_SUBJECT, ('list item',),
                 limit=60)
    for subject, how in ((messages.ATTACHMENT_SUBJECT, 'deleted'), (messages.HTML_SUBJECT, 'moved')):
        if run.shown_like(subject, ('list item',)):
            raise Failure(f'the {how} message is listed again')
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
    discard_draft(run)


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


def build_tree(binary):
    """The build tree the binary was built in: the nearest folder above it
    that holds CMake's cache."""
    folder = os.path.dirname(os.path.abspath(binary))
    while folder != os.path.dirname(folder):
        if os.path.exists(os.path.join(folder, 'CMakeCache.txt')):
            return folder
        folder = os.path.dirname(folder)
    raise Failure(f'no build tree above {binary}')


def checked_output(what, args, env=None):
    r = subprocess.run(args, capture_output=True, text=True, timeout=120, env=env)
    said = (r.stdout + r.stderr).strip()
    if r.returncode != 0:
        raise Failure(f'{what} failed ({r.returncode}): {said[-2000:]}')
    return said


def close_draft(run):
    """Closes the open composer by its discard button, answering the
    question when the draft holds enough to ask."""
    import atspi_tree
    run.press('Discard this message', exact=True)

    def closed_or_asked():
        if not run.shown('Discard this message', ('push button',)):
            return 'closed'
        dialog = run.find('Discard this message?', ('dialog',), exact=True)
        return dialog if dialog is not None and atspi_tree.visible(dialog) else None
    got = wait_until('the composer closed or the question', closed_or_asked, limit=10)
    if got != 'closed':
        answer_discard(run, got)


def step_install(run):
    # Installed as a new user does, under ~/.local from the built tree: the
    # desktop then finds the program's entry, which opens mailto: links in
    # the running program, and both validators pass on what was installed.
    home = run.desktop.env['HOME']
    prefix = os.path.join(home, '.local')
    checked_output('the install', ['cmake', '--install', build_tree(run.args.binary), '--prefix', prefix])
    share = run.desktop.env['XDG_DATA_HOME']
    entry = os.path.join(share, 'applications', 'app.kelv.mails.desktop')
    metainfo = os.path.join(share, 'metainfo', 'app.kelv.mails.metainfo.xml')
    for path in (os.path.join(prefix, 'bin', 'kelvaran'), entry, metainfo):
        if not os.path.exists(path):
            raise Failure(f'the install left out {path}')
    said = checked_output('desktop-file-validate', ['desktop-file-validate', entry])
    if said:
        raise Failure('desktop-file-validate: ' + said)
    # No network here: the validator checks the file, not that its links answer.
    said = checked_output('appstreamcli validate', ['appstreamcli', 'validate', '--pedantic', '--no-net',
                                                    '--no-color', metainfo])
    issues = [line for line in said.splitlines() if re.match(r'\s*[EWIP]:', line)]
    if issues:
        raise Failure('appstreamcli validate --pedantic: ' + '; '.join(issues))
    env = dict(run.desktop.env)
    env['PATH'] = os.path.join(prefix, 'bin') + os.pathsep + env.get('PATH', '')
    handler = checked_output('the mailto: handler', ['xdg-mime', 'query', 'default', 'x-scheme-handler/mailto'],
                             env).strip()
    if handler != 'app.kelv.mails.desktop':
        raise Failure(f'mailto: links go to "{handler}", not to the installed entry')
    address = 'a@b.example'
    checked_output('xdg-open', ['xdg-open', 'mailto:' + address], env)
    # The link's address is the draft's one recipient, removable as any.
    run.wait_for('the recipient of the link', f'Remove {address}', ('push button',), exact=True, limit=30)
    run.wait_for('the composer', 'Discard this message', ('push button',), exact=True, limit=10)
    if not run.program.running():
        raise Failure('the running program ended')
    run.shot('mailto-draft')
    close_draft(run)


def search_text(run):
    import atspi_tree
    field = run.wait_for('the search field', 'Search', ('text',))
    return atspi_tree.text_of(field)


def step_accounts_escape(run):
    # The accounts page, opened by a click while the search field has the
    # keyboard, takes the keys typed in it (none reaches the field behind),
    # and Escape closes it.
    import atspi_tree
    run.wait_for('the list', messages.PLAIN_SUBJECT, ('list item',), limit=30)
    field = run.fill('Search', 'zq', roles=('text',))
    run.desktop.keys('ctrl+a', 'BackSpace')
    wait_until('the search field emptied', lambda: search_text(run) == '', limit=10)
    run.wait_for('the whole list back', messages.TEAM_SUBJECT, ('list item',), limit=30)
    if not atspi_tree.focused(field):
        raise Failure('the search field lost the keyboard')
    shown_before = len(run.shown(ACCOUNTS_TITLE))
    run.click(run.wait_for(f'the entry "{ACCOUNTS_TITLE}"', ACCOUNTS_TITLE, ('push button',), exact=True))
    wait_until('the accounts page', lambda: len(run.shown(ACCOUNTS_TITLE)) > shown_before
               and run.shown(ACCOUNTS_SUBTITLE, ('label',)), limit=15)
    run.desktop.type('zq')
    run.shot('accounts-page')
    run.desktop.keys('Escape')
    wait_until('the accounts page closed', lambda: len(run.shown(ACCOUNTS_TITLE)) == shown_before
               and not run.shown(ACCOUNTS_SUBTITLE, ('label',)), limit=10)
    if search_text(run):
        raise Failure(f'the keys typed on the accounts page reached the search field: "{search_text(run)}"')
    run.wait_for('the whole list still shown', messages.TEAM_SUBJECT, ('list item',), limit=10)


ACCOUNTS_TITLE = 'Email addresses'
ACCOUNTS_SUBTITLE = '1 address'


def ink(run, box):
    """How much the screen varies inside the box (x, y, width, height): 0
    where it is one flat colour, above 0.01 where a line of text is (about
    0.05 for a preview, 0.1 for a line of base64)."""
    path = os.path.join(run.root, 'ink.png')
    run.desktop.screenshot(path)
    x, y, w, h = box
    out = subprocess.run(['convert', path, '-crop', f'{w}x{h}+{x}+{y}', '+repage', '-colorspace', 'Gray',
                          '-format', '%[fx:standard_deviation]', 'info:'],
                         capture_output=True, text=True, timeout=30, check=True).stdout
    return float(out.strip())


def preview_line(run, row):
    """The box of a list row's third line, its preview: below the sender
    and the subject, right of the avatar, left of the star."""
    import atspi_tree
    x, y, w, h = atspi_tree.extents(row)
    return x + 60, y + h * 5 // 8, w - 100, h // 4


def step_sealed_previews(run):
    # S/MIME enveloped and opaque-signed mail and OpenPGP encrypted mail are
    # listed without a preview: their first part is no text, and its bytes
    # (base64, "Version: 1") are not shown. A plain message's preview line,
    # in the same place of its row, shows its text.
    plain = run.wait_for(f'the row of "{messages.PLAIN_SUBJECT}"', messages.PLAIN_SUBJECT, ('list item',))
    run.reveal(plain)
    shown = ink(run, preview_line(run, plain))
    if shown < 0.01:
        raise Failure(f'the preview of "{messages.PLAIN_SUBJECT}" is not seen where it is looked for ({shown:.3f})')
    for subject in (sealed.ENVELOPED_SUBJECT, sealed.OPAQUE_SIGNED_SUBJECT, sealed.OPENPGP_SUBJECT):
        row = run.wait_for(f'the row of "{subject}"', subject, ('list item',), limit=60)
        run.reveal(row)
        seen = ink(run, preview_line(run, row))
        if seen > 0.005:
            raise Failure(f'the row of "{subject}" shows a preview ({seen:.3f}, a text\'s is {shown:.3f})')
    run.shot('sealed-previews')


def sidebar_entry(run, label):
    """The sidebar's entry of that name: the first shown button of it (a
    list row or a heading may hold the same words)."""
    return next(iter(run.shown(label, ('push button',))), None)


def in_view(run, node, margin=20):
    import atspi_tree
    _, fy, _, fh = atspi_tree.extents(run.frame())
    _, y, _, h = atspi_tree.extents(node)
    return fy + margin <= y and y + h <= fy + fh - margin


def first_row_in_view(run):
    """The subject of the topmost list row wholly in view."""
    import atspi_tree
    rows = [n for n in run.find_all('', ('list item',)) if in_view(run, n, margin=0)]
    if not rows:
        return None
    top = min(rows, key=lambda n: atspi_tree.extents(n)[1])
    return next((part.strip() for part in atspi_name(top).split(',') if part.strip().startswith('Kernel patch')),
                atspi_name(top))


def step_load_more(run):
    # The list folder holds more than a page: "Load more messages" fetches
    # the next one, whose first row comes into view.
    import atspi_tree
    entry = wait_until(f'the sidebar entry "{messages.KERNEL_LABEL}"',
                       lambda: sidebar_entry(run, messages.KERNEL_LABEL), limit=60)
    atspi_tree.press(entry)
    first = messages.kernel_subject(1)
    run.wait_for(f'the row of "{first}"', first, ('list item',), limit=60)
    # The list's title writes the folder's path as the sidebar does (the
    # sidebar entry's own label lies inside its button).
    wait_until(f'the list titled "{messages.KERNEL_LABEL}"',
               lambda: next((n for n in run.shown(messages.KERNEL_LABEL, ('label',))
                             if atspi_tree.role(n.get_parent()) != 'push button'), None), limit=10)
    next_first = messages.kernel_subject(51)
    if run.find_all(next_first, ('list item',)):
        raise Failure(f'"{next_first}" is listed before the next page was asked for')
    run.press('Load more messages', exact=True, limit=30)
    row = run.wait_for(f'the row of "{next_first}"', next_first, ('list item',), limit=60)
    wait_until(f'"{next_first}" in view', lambda: in_view(run, row), limit=10)
    wait_until(f'"{next_first}" the first row in view', lambda: first_row_in_view(run) == next_first, limit=10)
    run.shot('load-more')
    atspi_tree.press(wait_until('the sidebar entry "Inbox"', lambda: sidebar_entry(run, 'Inbox'), limit=10))
    run.wait_for('the INBOX listed', messages.PLAIN_SUBJECT, ('list item',), limit=30)


def reader_column(run):
    """The reader's column of messages on screen (its list, which fills the
    reader pane under its top bar): the rightmost list of the window."""
    import atspi_tree
    lists = [n for n in run.find_all('', ('list',)) if atspi_tree.visible(n)]
    return max(lists, key=lambda n: atspi_tree.extents(n)[0]) if lists else None


def newsletter_drawn(run, box, name):
    """The white column inside the grey band, in the reader's part of the
    screen: (ground_left, paper_left, paper_right, ground_right) relative
    to the box, once two screenshots in a row agree on it (the page laid
    out again at the new width); None when no row of the reader crosses the
    column."""
    path = os.path.join(run.root, name + '.png')
    seen = []

    def settled():
        run.desktop.screenshot(path)
        rows = newsletter.pixels(path, box)
        seen.append(rows)
        return len(seen) > 1 and seen[-1] == seen[-2] and any(newsletter.GROUND in row for row in rows)
    wait_until('the newsletter drawn in the reader', settled, limit=30, step=0.3)
    found = newsletter.column_box(seen[-1])
    return found[1] if found else None


def step_newsletter_centred(run):
    # The shop's 600-pixel newsletter in a reader pane of 620, 1,000 and
    # 1,400 pixels: its white column stands in the middle of its grey band
    # with ground on both sides (nothing cut off at the pane's edge), where
    # a browser draws it on the same prepared page at the same width.
    import atspi_tree
    # The folder's entry may stand below the sidebar's fold: found, then
    # pressed.
    entry = wait_until(f'the sidebar entry "{newsletter.FOLDER}"',
                       lambda: next(iter(run.find_all(newsletter.FOLDER, ('push button',), exact=True)), None),
                       limit=60)
    atspi_tree.press(entry)
    run.click(run.wait_for(f'the row of "{newsletter.SUBJECT}"', newsletter.SUBJECT, ('list item',), limit=60))
    run.wait_for('the subject of the newsletter', newsletter.SUBJECT, ('label',), exact=True)
    _, _, window_width, window_height = atspi_tree.extents(run.frame())
    try:
        for width in (620, 1000, 1400):
            # The window grows or shrinks by what the reader lacks, until
            # the reader has its width (the list beside it keeps its own).
            for _ in range(5):
                column = reader_column(run)
                if column is None:
                    raise Failure('no reader column on screen')
                lacking = width - atspi_tree.extents(column)[2]
                if lacking == 0:
                    break
                frame_width = atspi_tree.extents(run.frame())[2]
                run.desktop.resize_window('Kelvaran', frame_width + lacking, window_height)
                with contextlib.suppress(Failure):
                    wait_until('the window resized',
                               lambda: atspi_tree.extents(run.frame())[2] == frame_width + lacking, limit=10)
                time.sleep(0.3)
            if atspi_tree.extents(reader_column(run))[2] != width:
                raise Failure(f'the reader stays {atspi_tree.extents(reader_column(run))[2]} px wide in a window of '
                              f'{atspi_tree.extents(run.frame())[2]} px')
            x, y, w, h = atspi_tree.extents(reader_column(run))
            ours = newsletter_drawn(run, (x, y, w, h), f'newsletter-{width}')
            run.shot(f'newsletter-{width}')
            if ours is None:
                raise Failure(f'at {width} px no row of the reader crosses the newsletter\'s column')
            gl, pl, pr, gr = ours
            # Whole and in the middle of the pane: as much of the pane on
            # its right as on its left (a column cut at the pane's edge has
            # none on its right).
            if pr - pl + 1 != newsletter.COLUMN:
                raise Failure(f'at {width} px the column is drawn {pr - pl + 1} px wide')
            if pr >= w - 1 or abs(pl - (w - 1 - pr)) > 3:
                raise Failure(f'at {width} px the column is off centre or cut: {pl} px of the pane on its left, '
                              f'{w - 1 - pr} on its right')
            if not newsletter.browser():
                print(f'  reader {width} px: column at {pl - gl} px in a page of {gr - gl + 1} px '
                      '(no browser to compare with)', flush=True)
                continue
            page_width = gr - gl + 1
            shot = newsletter.browser_drawing(run.args.prepared_page, page_width, 800, run.root)
            found = newsletter.column_box(newsletter.pixels(shot, (0, 0, page_width, 800)))
            if not found:
                raise Failure(f'the browser draws no column at {page_width} px')
            bgl, bpl, bpr, bgr = found[1]
            print(f'  reader {width} px: column at {pl - gl} px, {pr - pl + 1} px wide, in a page of {page_width} '
                  f'px; the browser: at {bpl - bgl} px, {bpr - bpl + 1} px wide', flush=True)
            if abs((pl - gl) - (bpl - bgl)) > 2 or abs((pr - pl) - (bpr - bpl)) > 2:
                raise Failure(f'at {width} px the column stands at {pl - gl} px, {pr - pl + 1} px wide; the '
                              f'browser draws it at {bpl - bgl} px, {bpr - bpl + 1} px wide')
    finally:
        run.desktop.resize_window('Kelvaran', window_width, window_height)
    wait_until('the window at its size again', lambda: atspi_tree.extents(run.frame())[2] == window_width, limit=20)
    atspi_tree.press(wait_until('the sidebar entry "Inbox"', lambda: sidebar_entry(run, 'Inbox'), limit=10))
    run.wait_for('the INBOX listed', messages.PLAIN_SUBJECT, ('list item',), limit=30)


def step_move_nested(run):
    # The move menu names the nested folder as the sidebar does, by its
    # whole path; the message goes there on the server.
    import atspi_tree
    subject = sealed.ENVELOPED_SUBJECT
    if sidebar_entry(run, messages.KERNEL_LABEL) is None:
        raise Failure(f'the sidebar does not name the folder "{messages.KERNEL_LABEL}"')
    row = run.wait_for(f'the row of "{subject}"', subject, ('list item',))
    run.reveal(row)
    x, y, w, h = atspi_tree.extents(row)
    # The sidebar's entry has the same name: the menu's is the new one.
    before = {atspi_tree.extents(n) for n in run.shown(messages.KERNEL_LABEL, ('push button',))}
    run.desktop.right_click(x + w // 2, y + h // 2)
    run.press('Move to…', exact=True, limit=10)
    target = wait_until(f'"{messages.KERNEL_LABEL}" in the menu',
                        lambda: next((n for n in run.shown(messages.KERNEL_LABEL, ('push button',))
                                      if atspi_tree.extents(n) not in before), None), limit=10)
    run.shot('move-to-nested')
    atspi_tree.press(target)
    wait_until(f'the message in {messages.KERNEL_FOLDER} on the server',
               lambda: run.dovecot.flags(messages.KERNEL_FOLDER, subject) is not None, limit=30)
    wait_until('the message gone from the INBOX on the server', lambda: run.dovecot.flags('INBOX', subject) is None,
               limit=30)
    wait_until('the row gone', lambda: not run.shown_like(subject, ('list item',)), limit=30)


def step_undo_names_subject(run):
    # The notice of an undoable send names the message by its subject, not
    # by the first line of its text.
    subject = 'Notice of the subject'
    body = 'The first line of the text.'
    before = len(run.sink.messages())
    write_message(run, 'carol@example.net', subject, body)
    run.press('Send (', roles=('push button',))
    run.wait_for('the undo button', 'Undo', ('push button',), exact=True, limit=10)
    notice = wait_until('the notice naming the subject',
                        lambda: [t for t in run.shown_texts() if subject in t and 'Subject' not in t], limit=10)
    named_by_body = [t for t in run.shown_texts() if body in t]
    if named_by_body:
        raise Failure('the notice names the text: ' + '; '.join(named_by_body))
    run.shot('undo-notice')
    run.press('Undo', exact=True, limit=10)
    wait_until('the draft back', lambda: any(atspi_text(n) == subject for n in run.find_all('Subject', ('text',))),
               limit=20)
    if len(run.sink.messages()) != before:
        raise Failure('the undone message was sent: ' + '; '.join(notice))
    discard_draft(run)


def theme_button(run):
    return wait_until('the sidebar\'s theme button',
                      lambda: next((n for n in run.shown_like('Theme', ('push button',))
                                    if atspi_name(n).startswith('Theme')), None), limit=30)


def step_sidebar_theme_kept(run):
    # The sidebar's theme button: dark at once, still dark after a restart,
    # and the settings show "Dark" as the theme chosen; then back to light.
    import atspi_tree
    light = screen_brightness(run)
    button = theme_button(run)
    if not atspi_name(button).endswith('Dark'):
        raise Failure(f'the theme button offers "{atspi_name(button)}" in the light theme')
    atspi_tree.press(button)
    wait_until('the window dark', lambda: screen_brightness(run) < light - 0.25, limit=10)
    wait_until('the button offering the light theme', lambda: atspi_name(theme_button(run)).endswith('Light'),
               limit=10)
    run.desktop.close_window('Kelvaran')
    if run.program.wait_exit(30) != 0:
        raise Failure('the program did not end cleanly: ' + run.program.log_text()[-2000:])
    wait_until('the program gone from the accessibility bus', lambda: run.app() is None, limit=30)
    run.program = run.start_program(log_name='kelvaran-theme')
    run.wait_for('the list after the restart', messages.PLAIN_SUBJECT, ('list item',), limit=60)
    wait_until('the window dark after the restart', lambda: screen_brightness(run) < light - 0.25, limit=20)
    run.shot('theme-kept')
    open_appearance_page(run)
    for name, chosen in (('Dark', True), ('System', False), ('Light', False)):
        option = wait_until(f'the theme "{name}"',
                            lambda: atspi_tree.find(settings_frame(run), ('radio button', 'push button', 'list item',
                                                                           'check box', 'toggle button'),
                                                    name, exact=True), limit=10)
        if atspi_tree.checked(option) != chosen:
            raise Failure(f'the settings show "{name}" ' + ('not chosen' if chosen else 'chosen')
                          + ' after the dark theme was chosen in the sidebar')
    run.shot('theme-in-settings')
    run.press(SETTINGS_CLOSE[1], exact=True)
    wait_until('the settings window closed', lambda: settings_frame(run) is None, limit=10)
    atspi_tree.press(theme_button(run))
    wait_until('the window light again', lambda: screen_brightness(run) > light - 0.05, limit=10)


STEPS = [
    ('first start', step_first_start),
    ('setup', step_setup),
    ('list filled', step_list_filled),
    ('install', step_install),
    ('open plain', step_open_plain),
    ('star', step_star),
    ('unread', step_unread),
    ('reply', step_reply),
    ('reply all', step_reply_all),
    ('forward', step_forward),
    ('open html', step_open_html),
    ('open attachment', step_open_attachment),
    ('delete', step_delete),
    ('search', step_search),
    ('send keeps the search', step_send_keeps_search),
    ('escape closes', step_escape_closes),
    ('accounts page escape', step_accounts_escape),
    ('move', step_move),
    ('sealed previews', step_sealed_previews),
    ('load more', step_load_more),
    ('newsletter centred', step_newsletter_centred),
    ('quote line kept', step_quote_line_kept),
    ('move to nested folder', step_move_nested),
    ('server down', step_server_down),
    ('mark offline', step_mark_offline),
    ('new message', step_new_message),
    ('lists in an emptied To', step_lists_in_emptied_to),
    ('undo names the subject', step_undo_names_subject),
    ('sidebar theme kept', step_sidebar_theme_kept),
    ('typed addresses', step_typed_addresses),
    ('pasted list', step_pasted_list),
    ('undo', step_undo),
    ('refused recipient', step_refused_recipient),
    ('settings', step_settings),
    ('theme', step_theme),
    ('quit', step_quit),
    ('restart', step_restart),
    ('mailto', step_mailto),
    ('eml', step_eml),
]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--binary', required=True)
    ap.add_argument('--lists-service', required=True, help='the build\'s e2e_lists_service')
    ap.add_argument('--profile-settings', required=True, help='the build\'s e2e_profile_settings')
    ap.add_argument('--prepared-page', required=True, help='the build\'s e2e_prepared_page')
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
                run.shot(name.replace(' ', '-') + '-failed', check=False)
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
