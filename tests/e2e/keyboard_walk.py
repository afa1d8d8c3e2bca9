#!/usr/bin/python3
"""End-to-end walk of the kelvaran binary's dialogs with the keyboard
alone: a new user's first start (the tour, the welcome, the setup), then,
with the address added, a Tab round of the main window's own controls,
the shortcuts, the composer and its question, the menus (a row's, the
reader's More, a message's own, the quick replies, the compose chooser:
their rows walked by the arrow keys), the page of addresses and the pages
over it, a PDF shown in place, the settings window, the dialogs shown
inside its pages (a signature's editor and the question before its
deletion, a new label, a contact server, a rule on the rules page, the
Kelvaran+ sign-in and sign-up forms) and the identity of an address opened
from it. Every dialog, menu and viewer is opened by a key where one opens
it, and each step reads back through the accessibility tree (AT-SPI) which
control has the keyboard: inside the dialog while it is open, where it came
from once it is closed; Escape closes the innermost thing only, and on a
page shown over another goes back to that page. Filling the setup's fields is the run's only use of the pointer
apart from opening what no key opens (the attachment, a row's menu, the
settings page of an address), as in run_e2e.py.

Usage: keyboard_walk.py --binary PATH --sink PATH --shots DIR [--keep]
Prints one line per step and closes with "N passed, N failed"; exits 0
only when every step passed (77 when the tools are missing: skipped).
"""

import argparse
import base64
import os
import shutil
import sys
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import harness  # noqa: E402
from harness import Failure, wait_until  # noqa: E402
import run_e2e  # noqa: E402

SKIP = 77
HERE = os.path.dirname(os.path.abspath(__file__))

PLAIN_SUBJECT = 'Garden plans'
PDF_SUBJECT = 'Floor plan'
PDF_NAME = 'floor-plan.pdf'


def inbox():
    """Two messages written for this walk: a plain one, and one carrying a
    three-page PDF (tests/data/pdfview/three.pdf) to show in place."""
    def message(n, subject, sender, headers, body):
        return (f'From: {sender}\r\nTo: Alice <alice@example.test>\r\nSubject: {subject}\r\n'
                f'Date: Tue, 0{n} Dec 2025 10:0{n}:00 +0100\r\nMessage-ID: <walk-{n}@example.net>\r\n'
                f'MIME-Version: 1.0\r\n{headers}\r\n{body}').encode()
    with open(os.path.join(HERE, '..', 'data', 'pdfview', 'three.pdf'), 'rb') as f:
        pdf = base64.encodebytes(f.read()).decode().replace('\n', '\r\n')
    return [
        ('plain', message(1, PLAIN_SUBJECT, 'Bob Martin <bob@example.net>',
                          'Content-Type: text/plain; charset=utf-8\r\n',
                          'Hello Alice,\r\n\r\nRoses along the wall, and a bench under the apple tree.\r\n\r\nBob\r\n')),
        ('pdf', message(2, PDF_SUBJECT, 'Carol Diaz <carol@example.net>',
                        'Content-Type: multipart/mixed; boundary="b1"\r\n',
                        '--b1\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nThe plan is attached.\r\n'
                        f'--b1\r\nContent-Type: application/pdf; name="{PDF_NAME}"\r\n'
                        f'Content-Disposition: attachment; filename="{PDF_NAME}"\r\n'
                        f'Content-Transfer-Encoding: base64\r\n\r\n{pdf}--b1--\r\n')),
    ]


class Walk(run_e2e.Run):
    def start(self):
        os.makedirs(self.shots, exist_ok=True)
        self.desktop.start()
        for name, raw in inbox():
            self.dovecot.deliver(name, raw)
        self.dovecot.start()
        self.sink = harness.SmtpSink(self.root, self.args.sink,
                                     ['--tls', 'starttls', '--cert', self.dovecot.cert, '--key', self.dovecot.key,
                                      '--user', harness.USER, '--password', harness.PASSWORD])
        self.program = self.start_program()

    # ---- the keyboard, read back through the tree ----

    def focus(self):
        """The innermost control that has the keyboard: the last node of
        the tree, in its order, that is shown and focused."""
        import atspi_tree
        app = self.app()
        found = None
        for node in atspi_tree.walk(app) if app else ():
            if atspi_tree.visible(node) and atspi_tree.focused(node) and atspi_tree.role(node) not in ('frame',
                                                                                                      'application'):
                found = node
        return found

    def focus_text(self):
        import atspi_tree
        node = self.focus()
        return f'{atspi_tree.role(node)} "{atspi_tree.name(node)}"' if node is not None else 'nothing'

    def window_active(self, frame, what, limit=10):
        """Waits until that window of the program is the active one: the
        one the desktop gives the keyboard to."""
        from gi.repository import Atspi

        def active():
            try:
                return frame.get_state_set().contains(Atspi.StateType.ACTIVE)
            except Exception:
                return False
        wait_until(what, active, limit=limit)

    def key(self, *keys):
        self.desktop.keys(*keys)
        time.sleep(0.15)

    def focus_in(self, box, what, limit=10):
        """Waits until the keyboard is on `box` or on a control inside it."""
        import atspi_tree

        def inside():
            node = self.focus()
            if node is None:
                return False
            bx, by, bw, bh = atspi_tree.extents(box)
            x, y, w, h = atspi_tree.extents(node)
            return bx <= x and by <= y and x + w <= bx + bw and y + h <= by + bh
        try:
            wait_until(what, inside, limit=limit)
        except Failure:
            raise Failure(f'{what}: the keyboard is on {self.focus_text()}')

    def focus_on(self, name, what, roles=None, limit=10):
        import atspi_tree

        def on():
            node = self.focus()
            return node is not None and atspi_tree.name(node) == name and (not roles or atspi_tree.role(node) in roles)
        try:
            wait_until(what, on, limit=limit)
        except Failure:
            raise Failure(f'{what}: the keyboard is on {self.focus_text()}, not on "{name}"')

    def tab_to(self, name, box=None, behind=(), limit=16):
        """Presses Tab until the control of that name has the keyboard; each
        step stays inside `box` when one is given, and never reaches a
        control named in `behind` (the window's, behind a dialog)."""
        import atspi_tree
        seen = []
        for _ in range(limit):
            self.key('Tab')
            node = self.focus()
            seen.append(atspi_tree.name(node) if node is not None else '-')
            if box is not None:
                self.focus_in(box, f'Tab kept inside "{atspi_tree.name(box)}"', limit=3)
            if seen[-1] in behind:
                raise Failure(f'Tab went behind the dialog, to "{seen[-1]}": ' + ', '.join(seen))
            if node is not None and atspi_tree.name(node) == name:
                return node
        raise Failure(f'Tab never reached "{name}": ' + ', '.join(seen))

    def menu_box(self, what, name=None, limit=10):
        """The open popup menu (of that name when one is given)."""
        import atspi_tree

        def found():
            for node in atspi_tree.find_all(self.app(), ('popup menu',), name, exact=True):
                if atspi_tree.visible(node):
                    return node
            return None
        return wait_until(what, found, limit=limit)

    def walk_menu(self, box, what):
        """The menu has the keyboard on one of its rows: Down goes to the
        next row and Up back to it, Tab stays inside, Home and End go to
        the ends of the menu and round again. The rows gone through, from
        the first, as the arrows reach them."""
        import atspi_tree
        self.focus_in(box, f'the keyboard in {what}')
        first = self.focus_text()
        rows = [first]
        for _ in range(30):
            self.key('Down')
            self.focus_in(box, f'Down kept inside {what}', limit=3)
            now = self.focus_text()
            if now == first:
                break
            if now == rows[-1]:
                raise Failure(f'Down in {what} did not move from {now}')
            rows.append(now)
        else:
            raise Failure(f'Down in {what} never came round: ' + ', '.join(rows))
        if len(rows) < 2:
            raise Failure(f'{what} holds one row only: {first}')
        self.key('Up')
        self.focus_in(box, f'Up kept inside {what}', limit=3)
        if self.focus_text() != rows[-1]:
            raise Failure(f'Up from the first row of {what} went to {self.focus_text()}, not {rows[-1]}')
        self.key('Home')
        if self.focus_text() != first:
            raise Failure(f'Home in {what} went to {self.focus_text()}, not {first}')
        self.key('Tab')
        self.focus_in(box, f'Tab kept inside {what}', limit=3)
        if self.focus_text() != rows[1]:
            raise Failure(f'Tab in {what} went to {self.focus_text()}, not {rows[1]}')
        self.key('End')
        if self.focus_text() != rows[-1]:
            raise Failure(f'End in {what} went to {self.focus_text()}, not {rows[-1]}')
        self.key('Home')
        return rows

    def menu_round(self, button, what, shot, menu=None, wanted=(), keeps='Add star (s)'):
        """The menu of `button`, reached by Tab and opened by Return, walked
        by the arrows (`wanted` among its rows); Escape closes it alone,
        `keeps` still shown, and the keyboard is back on `button`. The rows
        gone through."""
        import atspi_tree
        self.tab_to(button, limit=80)
        self.key('Return')
        box = self.menu_box(what, menu)
        rows = self.walk_menu(box, what)
        for row in wanted:
            if not any(f'"{row}"' in r for r in rows):
                raise Failure(f'the arrows never reached "{row}" in {what}: ' + ', '.join(rows))
        self.shot(shot)
        self.key('Escape')
        wait_until(f'{what} closed', lambda: not [m for m in atspi_tree.find_all(self.app(), ('popup menu',))
                                                  if atspi_tree.visible(m)], limit=5)
        if keeps and not self.shown(keeps, ('push button',)):
            raise Failure(f'Escape over {what} closed what was under it too')
        self.focus_on(button, f'the keyboard back on "{button}"', ('push button',))
        return rows

    def down_to(self, name, box, what, limit=30):
        """Presses Down until the row of that name has the keyboard."""
        import atspi_tree
        for _ in range(limit):
            node = self.focus()
            if node is not None and atspi_tree.name(node) == name:
                return node
            self.key('Down')
            self.focus_in(box, f'Down kept inside {what}', limit=3)
        raise Failure(f'Down in {what} never reached "{name}": the keyboard is on {self.focus_text()}')

    def main_view_has_keys(self, what):
        """The main view has the keyboard: "?" shows the shortcuts, and
        Escape closes them again."""
        self.key('question')
        try:
            self.wait_for(f'{what}: the shortcuts', 'Keyboard shortcuts', ('dialog',), exact=True, limit=5)
        except Failure:
            raise Failure(f'{what}: "?" showed no shortcuts (the keyboard is on {self.focus_text()})')
        self.key('Escape')
        wait_until(f'{what}: the shortcuts closed', lambda: not self.shown('Keyboard shortcuts', ('dialog',)),
                   limit=5)

    def dialog(self, name, what, limit=10):
        return self.wait_for(what, name, ('dialog',), exact=True, limit=limit)

    def tab_round(self, limit=120):
        """Presses Tab until the keyboard comes back to the control it
        started on; the controls it went through, in order, as (role, name)."""
        import atspi_tree
        seen = []
        first = None
        for _ in range(limit):
            self.key('Tab')
            node = self.focus()
            step = (atspi_tree.role(node), atspi_tree.name(node)) if node is not None else ('-', '-')
            if first is not None and step == first:
                return seen
            if first is None:
                first = step
            seen.append(step)
        raise Failure('Tab never came back round: ' + ', '.join(f'{r} "{n}"' for r, n in seen))

    def settings_page(self, page):
        """Opens the settings window by its key and one of its pages by the
        page's entry, pressed as assistive technology does."""
        import atspi_tree
        self.key('ctrl+comma')
        frame = wait_until('the settings window', lambda: run_e2e.settings_frame(self, 1), limit=30)
        self.window_active(frame, 'the settings window active')
        atspi_tree.press(wait_until(f'the page "{page}"',
                                    lambda: atspi_tree.find(run_e2e.settings_frame(self), ('page tab',), page,
                                                            exact=True), limit=10))
        return frame

    def inner_dialog(self, opener, dialog, inside=(), answers=('Cancel',), back_to=None):
        """From the control named `opener`, reached by Tab and pressed by
        Return: the dialog of that name shows in the settings window and
        takes the keyboard, Tab and Shift+Tab go round its controls (each of
        `answers` reached, nothing of the page behind), Escape closes it and
        nothing more (the settings window stays, on the same page), and the
        keyboard is on the opener again (or on `back_to`)."""
        self.tab_to(opener, limit=80)
        self.key('Return')
        box = self.dialog(dialog, f'the dialog "{dialog}"')
        self.focus_in(box, f'the keyboard in "{dialog}"')
        # A field of the dialog may bear the opener's name ("New label"):
        # the box tells those apart.
        behind = {'Close (Esc)', 'Search settings'} | set(inside) | ({opener} if opener != dialog else set())
        for answer in answers:
            self.tab_to(answer, box=box, behind=behind)
        for _ in range(3):
            self.key('shift+Tab')
            self.focus_in(box, f'Shift+Tab kept inside "{dialog}"', limit=3)
        self.shot('settings-' + dialog.lower().replace(' ', '-').replace('"', '').replace('?', ''))
        self.key('Escape')
        wait_until(f'"{dialog}" closed', lambda: not self.shown(dialog, ('dialog',)), limit=10)
        if run_e2e.settings_frame(self) is None:
            raise Failure(f'Escape in "{dialog}" closed the settings window too')
        self.focus_on(back_to or opener, f'the keyboard back where "{dialog}" was opened from')


# ---- the steps, in order ----

def step_tour(run):
    # The tour holds the keyboard: Tab goes round its buttons and never
    # behind the veil; Space presses the button that has it; Escape ends
    # the tour, and the main view has the keyboard again.
    run.window()
    card = run.dialog('Search', 'the tour', limit=60)
    run.tab_to('Skip', box=card)
    run.tab_to('Next', box=card)
    run.key('space')
    card = run.dialog('Privacy', 'the tour\'s second page')
    run.focus_in(card, 'the keyboard on the second page')
    run.tab_to('Back', box=card)
    run.key('Escape')
    wait_until('the tour ended', lambda: not run.shown('Skip', ('push button',)), limit=10)
    run.main_view_has_keys('after the tour')


def step_setup_by_keyboard(run):
    # With no address, Compose opens the setup in the composer's place;
    # Escape closes it. Tab reaches the welcome's button and Return opens
    # the setup there too; Tab goes round the setup's first page, Escape
    # closes it and the keyboard is on the welcome's button again.
    run.press('Compose', exact=True)
    run.wait_for('the setup from Compose', 'Other address', ('push button',), exact=True, limit=10)
    run.shot('compose-without-address')
    run.key('Escape')
    wait_until('the setup closed', lambda: not run.shown('Other address', ('push button',)), limit=10)
    run.tab_to('Add an account')
    run.key('Return')
    run.wait_for('the setup from the welcome', 'Other address', ('push button',), exact=True, limit=10)
    for _ in range(2):
        run.tab_to('Other address', behind=WINDOW_CONTROLS)
    run.key('Escape')
    wait_until('the setup closed', lambda: not run.shown('Other address', ('push button',)), limit=10)
    run.focus_on('Add an account', 'the keyboard back on the welcome\'s button', ('push button',))


# Controls of the main window that no Tab inside a dialog over it reaches.
WINDOW_CONTROLS = {'Compose', 'Settings', 'Theme : Dark', 'Search', 'Check for new mail', 'Yes', 'No'}


def step_setup(run):
    run_e2e.step_setup(run)
    run.wait_for(f'the row of "{PLAIN_SUBJECT}"', PLAIN_SUBJECT, ('list item',), limit=60)
    run.wait_for(f'the row of "{PDF_SUBJECT}"', PDF_SUBJECT, ('list item',), limit=60)
    run.main_view_has_keys('after the setup')


def step_main_tab_round(run):
    # From the main view, Tab goes round the window's own controls: the
    # sidebar's (Compose, the folders), the list's toolbar and back to where
    # it started, each named for assistive technology and given as a
    # control; Shift+Tab steps back one. A key that such a control leaves
    # is the main view's: "?" on a folder shows the shortcuts, and Escape
    # from a control gives the keyboard back to the main view.
    run.main_view_has_keys('before the Tab round')
    # The main view itself is no control of its own in the tree: its turn
    # in the round reads as nothing.
    seen = [step for step in run.tab_round() if step != ('-', '-')]
    names = [name for _, name in seen]
    unnamed = [role for role, name in seen if not name.strip()]
    if unnamed:
        raise Failure('controls reached by Tab without a name: ' + ', '.join(unnamed))
    for wanted in ('Compose', 'Inbox', 'Check for new mail'):
        if wanted not in names:
            raise Failure(f'Tab never reached "{wanted}": ' + ', '.join(names))
    # The round goes as the window reads: from Compose down the sidebar
    # (the account, then the folders), then the list's toolbar.
    start = names.index('Compose')
    ring = names[start:] + names[:start]
    order = [ring.index(n) for n in ('Compose', harness.USER, 'Inbox', 'Check for new mail') if n in ring]
    if order != sorted(order):
        raise Failure('Tab goes round out of the window\'s order: ' + ', '.join(ring))
    roles = {role for role, _ in seen}
    if not roles <= {'push button', 'check box', 'toggle button', 'text', 'entry', 'combo box', 'page tab',
                     'list item', 'link', 'radio button', 'panel', 'filler'}:
        raise Failure('Tab reached controls of other kinds: ' + ', '.join(sorted(roles)))
    run.tab_to('Inbox', limit=len(seen) + 2)
    run.key('Tab')
    after = run.focus_text()
    run.key('shift+Tab')
    run.focus_on('Inbox', f'Shift+Tab back from {after}')
    run.shot('tab-round-inbox')
    run.main_view_has_keys('with a folder holding the keyboard')
    run.tab_to('Check for new mail', limit=len(seen) + 2)
    run.key('Escape')
    run.main_view_has_keys('after Escape on the toolbar')


def step_shortcuts(run):
    # "?" opens the shortcuts, which take the keyboard: Tab reaches their
    # close button and nothing behind; a letter acts on nothing behind;
    # Escape closes them and the main view has the keyboard again.
    run.key('question')
    card = run.dialog('Keyboard shortcuts', 'the shortcuts')
    run.focus_in(card, 'the keyboard in the shortcuts')
    run.tab_to('Close', box=card)
    run.tab_to('Close', box=card)
    run.key('j')
    if run.shown('Add star (s)', ('push button',)):
        raise Failure('"j" opened a message behind the shortcuts')
    run.key('Escape')
    wait_until('the shortcuts closed', lambda: not run.shown('Keyboard shortcuts', ('dialog',)), limit=5)
    run.main_view_has_keys('after the shortcuts')


def step_composer_question(run):
    # "c" opens a new message, its To field taking the keyboard; Tab goes
    # on to the subject. Escape over a draft with a subject asks first:
    # the question takes the keyboard (letters reach no field behind it),
    # Tab goes between its two answers, Escape backs out to the subject it
    # came from with the composer still open; asked again, Tab to
    # "Discard" and Space discard the draft, and the main view has the
    # keyboard again. The window is in its wide layout, where the composer
    # stands beside the list (the narrow one fills the window with it).
    import atspi_tree
    width = atspi_tree.extents(run.frame())[2]
    if width < 760:
        raise Failure(f'the window is {width} px wide: the question would be walked in the narrow layout only')
    run.key('c')
    run.focus_on('To', 'the keyboard in To', ('text',))
    run.tab_to('Subject')
    run.desktop.type('Keyboard walk')
    subject = run.focus()
    wait_until('the subject typed', lambda: run_e2e.atspi_text(subject) == 'Keyboard walk', limit=5)
    for attempt in ('back out', 'discard'):
        run.key('Escape')
        question = run.dialog('Discard this message?', f'the question ({attempt})')
        run.focus_in(question, 'the keyboard in the question')
        run.desktop.type('zq')
        time.sleep(0.3)
        if run_e2e.atspi_text(subject) != 'Keyboard walk':
            raise Failure(f'letters typed over the question reached the subject: "{run_e2e.atspi_text(subject)}"')
        run.tab_to('Keep writing', box=question)
        run.tab_to('Discard', box=question)
        run.tab_to('Keep writing', box=question)
        if attempt == 'back out':
            run.shot('discard-question')
            run.key('Escape')
            wait_until('the question gone', lambda: not run.shown('Discard this message?', ('dialog',)), limit=5)
            if not run.shown('Discard this message', ('push button',)):
                raise Failure('Escape over the question closed the composer too')
            run.focus_on('Subject', 'the keyboard back in the subject', ('text',))
        else:
            run.tab_to('Discard', box=question)
            run.key('space')
            wait_until('the composer closed', lambda: not run.shown('Discard this message', ('push button',)),
                       limit=10)
    run.main_view_has_keys('after the draft was discarded')


def step_row_menu(run):
    # A row's menu holds the keyboard on its first row: the arrows go from
    # row to row and round, Tab stays in it; Return on "Move to…" turns to
    # the folders with the keyboard on the first of them, and Escape closes
    # the menu alone: the message opened by "j" stays open, and the keyboard
    # is back in the main view it came from.
    run.key('j')
    run.wait_for('the first message open', 'Add star (s)', ('push button',), exact=True, limit=20)
    row = run.wait_for('a row', PLAIN_SUBJECT, ('list item',))
    import atspi_tree
    run.reveal(row)
    x, y, w, h = atspi_tree.extents(row)
    run.desktop.right_click(x + w // 2, y + h // 2)
    run.wait_for('the row\'s menu', 'Move to…', ('push button',), exact=True, limit=10)
    box = run.menu_box('the row\'s menu')
    rows = run.walk_menu(box, 'the row\'s menu')
    for wanted in ('Move to…', 'Archive'):
        if not any(f'"{wanted}"' in r for r in rows):
            raise Failure(f'the arrows never reached "{wanted}": ' + ', '.join(rows))
    run.down_to('Move to…', box, 'the row\'s menu')
    run.key('Return')
    def folders_page():
        menus = [m for m in atspi_tree.find_all(run.app(), ('popup menu',)) if atspi_tree.visible(m)]
        return menus[0] if menus and atspi_tree.find(menus[0], ('push button',), 'Archive', exact=True) is None \
            else None
    box = wait_until('the folders\' page', folders_page, limit=10)
    run.focus_in(box, 'the keyboard on the folders\' page')
    if run.focus_text() == 'push button "Move to…"':
        raise Failure('the keyboard stayed on the page that turned')
    run.shot('row-menu-folders')
    run.key('Escape')
    wait_until('the menu closed', lambda: not run.shown('Move to…', ('push button',)) and
               not atspi_tree.find_all(run.app(), ('popup menu',)), limit=5)
    if not run.shown('Add star (s)', ('push button',)):
        raise Failure('Escape over the menu closed the message too')
    run.main_view_has_keys('after the row\'s menu')


def step_more_menu(run):
    # The reader's "More", reached by Tab and opened by Return: its menu has
    # the keyboard, the arrows walk it, and Escape closes the menu alone,
    # the keyboard back on "More". Opened again, Down to "Block sender" and
    # Return: the question takes the keyboard, Tab goes between Cancel and
    # Block and nowhere behind, and Escape closes the question alone (the
    # message stays open, its sender not blocked); the keyboard is back in
    # the main view.
    run.key('j')
    run.wait_for('a message open', 'Add star (s)', ('push button',), exact=True, limit=20)
    run.menu_round('More', 'the reader\'s menu', 'more-menu', menu='More actions')
    run.key('Return')
    box = run.menu_box('the reader\'s menu again', 'More actions')
    run.down_to('Block sender', box, 'the reader\'s menu')
    run.key('Return')
    question = run.dialog('Block this sender?', 'the question')
    run.focus_in(question, 'the keyboard in the question')
    run.tab_to('Cancel', box=question)
    run.tab_to('Block', box=question)
    run.tab_to('Cancel', box=question)
    run.shot('block-question')
    run.key('Escape')
    wait_until('the question gone', lambda: not run.shown('Block this sender?', ('dialog',)), limit=5)
    if not run.shown('Add star (s)', ('push button',)):
        raise Failure('Escape over the question closed the message too')
    run.main_view_has_keys('after the question')


def step_quick_replies(run):
    # "More ways to reply", reached by Tab and opened by Return: its menu has
    # the keyboard and the arrows walk it; Escape closes the menu alone,
    # the message still open and the keyboard back on the chevron.
    if not run.shown('Add star (s)', ('push button',)):
        run.key('j')
        run.wait_for('a message open', 'Add star (s)', ('push button',), exact=True, limit=20)
    run.menu_round('More ways to reply', 'the quick replies', 'quick-replies', menu='More ways to reply')
    run.key('Escape')
    run.main_view_has_keys('after the quick replies')


def step_compose_chooser(run):
    # The chooser beside Compose, reached by Tab and opened by Return: its
    # menu has the keyboard on its first row and the arrows walk it; Escape
    # closes it alone and the keyboard is back on the chooser's button.
    chooser = 'Choose: mail or event'
    run.menu_round(chooser, 'the compose chooser', 'compose-chooser', menu=chooser, wanted=('New mail',), keeps=None)
    if run.shown('Discard this message', ('push button',)):
        raise Failure('Escape over the chooser opened a composer')
    run.key('Escape')
    run.main_view_has_keys('after the compose chooser')


def step_accounts_levels(run):
    # The sidebar's "Email addresses", reached by Tab and opened by Return:
    # the page of addresses takes the keyboard; Return on the address opens
    # its page, and "Edit servers" its servers' form over it. Escape goes
    # back one level at a time, the keyboard back on the control that opened
    # the level left, to the list and then out of the page, the keyboard
    # back on "Email addresses".
    import atspi_tree
    run.tab_to('Email addresses', limit=60)
    run.key('Return')
    row = f'Open the page of {harness.USER}'
    run.wait_for('the list of addresses', row, ('push button',), exact=True, limit=10)
    behind = WINDOW_CONTROLS | {'Inbox'}
    run.tab_to(row, behind=behind, limit=30)
    run.key('Return')
    run.wait_for('the address\'s page', 'Remove this address', ('label',), exact=True, limit=10)
    run.tab_to('Edit servers', behind=behind, limit=40)
    run.key('Return')
    run.wait_for('the servers\' form', 'Back to the address', ('push button',), exact=True, limit=10)
    run.shot('accounts-servers')
    levels = [('the address\'s page', lambda: run.shown('Remove this address', ('label',))
               and not run.shown('Back to the address', ('push button',)), 'Edit servers'),
              ('the list of addresses', lambda: run.shown(row, ('push button',))
               and not run.shown('Remove this address', ('label',)), row)]
    for what, back, opener in levels:
        run.key('Escape')
        wait_until(f'Escape back to {what}', back, limit=10)
        run.focus_on(opener, f'the keyboard back on "{opener}" on {what}')
        node = run.focus()
        if node is not None and atspi_tree.name(node) in behind:
            raise Failure(f'back on {what}, the keyboard went behind the page, to "{atspi_tree.name(node)}"')
        run.desktop.type('zq')
        time.sleep(0.3)
        if run_e2e.search_text(run):
            raise Failure(f'keys typed on {what} reached the search field: "{run_e2e.search_text(run)}"')
    run.key('Escape')
    wait_until('the page closed', lambda: not run.shown(row, ('push button',)), limit=10)
    run.focus_on('Email addresses', 'the keyboard back on "Email addresses"')
    run.key('Escape')
    run.main_view_has_keys('after the page of addresses')


def step_message_menu(run):
    # A message's own menu in the reader (its header's actions button),
    # reached by Tab and opened by Return: it has the keyboard on its first
    # row and the arrows walk it; Escape closes it alone, the message still
    # open, and the keyboard is back on the header's button.
    import atspi_tree
    if not run.shown('Add star (s)', ('push button',)):
        run.key('j')
        run.wait_for('a message open', 'Add star (s)', ('push button',), exact=True, limit=20)
    opener = wait_until('the message\'s actions button', lambda: next(
        (n for n in atspi_tree.find_all(run.app(), ('push button',), 'Actions for the message from')
         if atspi_tree.visible(n)), None), limit=10)
    run.menu_round(atspi_tree.name(opener), 'the message\'s menu', 'message-menu', wanted=('Forward this message',))
    run.key('Escape')
    run.main_view_has_keys('after the message\'s menu')


def step_group_editor(run):
    # A new inbox group: its dialog takes the keyboard, Tab stays in it,
    # Escape closes it and the main view has the keyboard again.
    run.press('New group', exact=True)
    run.wait_for('the group editor', 'Cancel', ('push button',), exact=True, limit=10)
    for _ in range(2):
        run.tab_to('Cancel', behind=WINDOW_CONTROLS)
    run.shot('group-editor')
    run.key('Escape')
    wait_until('the group editor closed', lambda: not run.shown('Cancel', ('push button',)), limit=5)
    run.main_view_has_keys('after the group editor')


def step_pdf_viewer(run):
    # The PDF shown in place holds the keyboard: Tab goes round its
    # toolbar, Escape closes the viewer alone and the message under it
    # stays open, the keyboard back in the main view, whose Escape then
    # closes the message.
    row = run.wait_for(f'the row of "{PDF_SUBJECT}"', PDF_SUBJECT, ('list item',))
    run.click(row)
    run.wait_for('the text of the message', 'The plan is attached.', limit=30)
    run.wait_for('the attachment', PDF_NAME, ('label',), exact=True, limit=30)
    # The attachment's Preview button takes no keyboard: pressed as
    # assistive technology does, which leaves the keyboard where it was.
    run.press('Preview', exact=True)
    viewer = run.dialog(PDF_NAME, 'the PDF viewer', limit=30)
    run.focus_in(viewer, 'the keyboard in the viewer')
    run.tab_to('Close', box=viewer)
    run.shot('pdf-viewer')
    run.key('Escape')
    wait_until('the viewer closed', lambda: not run.shown(PDF_NAME, ('dialog',)), limit=10)
    run.wait_for('the message still open', PDF_SUBJECT, ('label',), exact=True, limit=5)
    if not run.shown('Add star (s)', ('push button',)):
        raise Failure('Escape in the viewer closed the message too')
    run.main_view_has_keys('after the viewer')
    run.key('Escape')
    wait_until('the message closed', lambda: not run.shown('Add star (s)', ('push button',)), limit=10)
    run.main_view_has_keys('after the viewer')


def step_settings(run):
    # Control+comma opens the settings window, which takes the keyboard;
    # Escape closes it and the main window's view has the keyboard again.
    run.key('ctrl+comma')
    frame = wait_until('the settings window', lambda: run_e2e.settings_frame(run, 1), limit=30)
    run.window_active(frame, 'the settings window active')
    run.key('Escape')
    wait_until('the settings window closed', lambda: run_e2e.settings_frame(run) is None, limit=10)
    run.main_view_has_keys('after the settings window')


SIGNATURE = 'Walk signature'


def identity_button(run):
    # The address's "Identity" button in the settings window, once its page
    # shows; until then the address's entry is pressed to open that page.
    import atspi_tree
    frame = run_e2e.settings_frame(run)
    node = atspi_tree.find(frame, ('push button',), 'Identity', exact=True) if frame else None
    if node is None and frame is not None:
        entry = atspi_tree.find(frame, ('push button', 'list item', 'page tab'), harness.USER)
        if entry is not None:
            atspi_tree.press(entry)
    return node


def step_settings_signature(run):
    # The address's page in the settings window: its signatures' "New"
    # opens the editor in place of the list, which holds the keyboard until
    # Escape; written and saved with the keyboard, the signature's row
    # shows, and its trash asks first: the question holds the keyboard, and
    # Escape withdraws it alone, giving the keyboard back to the trash.
    run.settings_page(run_e2e.SETTINGS_PAGES[0][1])
    wait_until('the address\'s page', lambda: identity_button(run), limit=20)
    run.wait_for('the signatures\' "New"', 'New', ('push button',), exact=True, limit=20)
    run.inner_dialog('New', 'New signature', inside=('Identity',), answers=('Name', 'Content', 'Save', 'Cancel'))
    # Once more, to write one: the name, Tab, the text, Tab out of it to
    # Save, Space.
    run.key('Return')
    editor = run.dialog('New signature', 'the editor again')
    run.tab_to('Name', box=editor)
    run.desktop.type(SIGNATURE)
    run.tab_to('Content', box=editor)
    run.desktop.type('Bob, by the keyboard')
    run.tab_to('Save', box=editor)
    run.key('space')
    wait_until('the editor closed', lambda: not run.shown('New signature', ('dialog',)), limit=10)
    trash = f'Delete \u2014 {SIGNATURE}'
    run.wait_for('the new signature\'s trash', trash, ('push button',), exact=True, limit=20)
    question = f'Delete the signature "{SIGNATURE}"?'
    run.inner_dialog(trash, question, answers=('Cancel', 'Delete'))
    if not run.shown(trash, ('push button',)):
        raise Failure('Escape over the question deleted the signature')
    run.key('Escape')
    run.key('Escape')
    wait_until('the settings window closed', lambda: run_e2e.settings_frame(run) is None, limit=10)
    run.main_view_has_keys('after the signature')


def step_settings_label_and_server(run):
    # The inbox page's "New label" opens its field in place, which holds
    # the keyboard until Escape (its Add waits for a name, so Tab skips
    # it); the contacts page's "Add a server" opens its form the same way,
    # and the storage page's question before clearing the cache too.
    run.settings_page(run_e2e.SETTINGS_PAGES[1][1])
    run.wait_for('"New label"', 'New label', ('push button',), exact=True, limit=20)
    run.inner_dialog('New label', 'New label', answers=('Cancel',))
    import atspi_tree
    atspi_tree.press(wait_until('the page "Contacts"',
                                lambda: atspi_tree.find(run_e2e.settings_frame(run), ('page tab',), 'Contacts',
                                                        exact=True), limit=10))
    run.wait_for('"Add a server"', 'Add a server', ('push button',), exact=True, limit=20)
    run.inner_dialog('Add a server', 'Add a server', answers=('Cancel',))
    # The storage page's "Clear the whole cache" asks in the button's place;
    # Escape withdraws the question.
    atspi_tree.press(wait_until('the page "Storage and updates"',
                                lambda: atspi_tree.find(run_e2e.settings_frame(run), ('page tab',),
                                                        'Storage and updates', exact=True), limit=10))
    whole = 'Clear the whole cache'
    run.wait_for(f'"{whole}"', whole, ('push button',), exact=True, limit=20)
    run.inner_dialog(whole, whole, answers=('Cancel', whole))
    run.key('Escape')
    wait_until('the settings window closed', lambda: run_e2e.settings_frame(run) is None, limit=10)
    run.main_view_has_keys('after the label and the server')


def settings_entry(run, page):
    """Presses the settings window's entry of that page (whose name may
    carry a badge after the page's)."""
    import atspi_tree

    def entry():
        frame = run_e2e.settings_frame(run)
        if frame is None:
            return None
        return atspi_tree.find(frame, ('page tab',), page, exact=True) or \
            next((n for n in atspi_tree.find_all(frame, ('page tab',), page) if atspi_tree.name(n).startswith(page)),
                 None)
    atspi_tree.press(wait_until(f'the page "{page}"', entry, limit=10))


def step_settings_rules(run):
    # The inbox page's "Rules" opens its page over the inbox's; its "Add a
    # rule" opens the editor in place of the list, which holds the keyboard
    # until Escape and gives it back to "Add a rule"; Escape then goes back
    # one page, to the inbox's (the window stays), and once more closes the
    # window.
    run.settings_page(run_e2e.SETTINGS_PAGES[1][1])
    run.wait_for('"Rules"', 'Rules', ('push button',), exact=True, limit=20)
    run.tab_to('Rules', limit=80)
    run.key('Return')
    add = run.wait_for('"Add a rule"', 'Add a rule', ('push button',), exact=True, limit=20)
    # Its Save waits for a complete condition, so Tab skips it.
    run.inner_dialog('Add a rule', 'Add a rule', answers=('Cancel',))
    run.key('Escape')
    wait_until('back on the inbox\'s page', lambda: not run.shown('Add a rule', ('push button',))
               and run.shown('Rules', ('push button',)), limit=10)
    if run_e2e.settings_frame(run) is None:
        raise Failure('Escape on the rules\' page closed the settings window')
    run.shot('settings-rules-back')
    run.key('Escape')
    wait_until('the settings window closed', lambda: run_e2e.settings_frame(run) is None, limit=10)
    run.main_view_has_keys('after the rules')


def step_settings_account(run):
    # The Kelvaran+ page, signed out: each of the welcome's two buttons,
    # reached by Tab and pressed by Return, opens its form in the welcome's
    # place; the form holds the keyboard (its address field has it), Tab
    # goes round its own controls, Escape goes back one step, to the
    # welcome, with the keyboard on the button that opened the form; the
    # settings window stays, and Escape from the welcome closes it.
    run.key('ctrl+comma')
    frame = wait_until('the settings window', lambda: run_e2e.settings_frame(run, 1), limit=30)
    run.window_active(frame, 'the settings window active')
    settings_entry(run, 'Kelvaran+')
    create = 'Create a Kelvaran account'
    run.wait_for(f'"{create}"', create, ('push button',), exact=True, limit=20)
    run.inner_dialog(create, create, answers=('email address', 'Cancel', 'Already have an account? Sign in'))
    run.inner_dialog('Sign in', 'Kelvaran sign-in', answers=('email address', 'Cancel'))
    run.shot('settings-account-welcome')
    run.key('Escape')
    wait_until('the settings window closed', lambda: run_e2e.settings_frame(run) is None, limit=10)
    run.main_view_has_keys('after the account\'s forms')


def step_identity_from_settings(run):
    # The identity of an address, asked for on its settings page, opens the
    # main window's editor of that address, which takes the keyboard (not
    # the search field behind it); Escape closes the editor and gives the
    # settings window back, on the address's page it was asked from; two
    # Escapes then step back to the list and close the window.
    import atspi_tree
    run.key('ctrl+comma')
    wait_until('the settings window', lambda: run_e2e.settings_frame(run, 1), limit=30)
    page = run_e2e.SETTINGS_PAGES[0][1]
    atspi_tree.press(wait_until(f'the page "{page}"',
                                lambda: atspi_tree.find(run_e2e.settings_frame(run), ('page tab',), page, exact=True),
                                limit=10))

    atspi_tree.press(wait_until('the button "Identity"', lambda: identity_button(run), limit=20))
    frame = wait_until('the main window back', lambda: run.frame() if run_e2e.settings_frame(run) is None else None,
                       limit=20)
    run.window_active(frame, 'the main window active')
    run.wait_for('the address editor', 'Remove this address', ('label',), exact=True, limit=20)
    node = run.focus()
    if node is not None and atspi_tree.name(node) == 'Search':
        raise Failure('the search field kept the keyboard under the address editor')
    run.desktop.type('zq')
    time.sleep(0.3)
    if run_e2e.search_text(run):
        raise Failure(f'keys typed in the editor reached the search field: "{run_e2e.search_text(run)}"')
    # Tab goes round the editor's own controls, none of the window's behind.
    behind = WINDOW_CONTROLS | {'Inbox'}
    seen = []
    for _ in range(12):
        run.key('Tab')
        node = run.focus()
        seen.append(atspi_tree.name(node) if node is not None else '-')
    if behind.intersection(seen) or 'Remove' not in seen:
        raise Failure('Tab in the address editor went to ' + ', '.join(seen))
    run.shot('identity-editor')
    run.key('Escape')
    frame = wait_until('the settings window given back', lambda: run_e2e.settings_frame(run, 1), limit=20)
    run.window_active(frame, 'the settings window active again')
    # On the address's own page still: Escape steps back to the list of
    # addresses, then closes the window.
    if atspi_tree.find(frame, ('push button',), 'Identity', exact=True) is None:
        raise Failure('the settings window came back on another page than the address\'s')
    run.key('Escape')
    wait_until('back to the list of addresses',
               lambda: atspi_tree.find(run_e2e.settings_frame(run), ('push button',), 'Identity', exact=True) is None,
               limit=10)
    run.key('Escape')
    wait_until('the settings window closed', lambda: run_e2e.settings_frame(run) is None, limit=10)
    run.main_view_has_keys('after the identity')


STEPS = [
    ('tour', step_tour),
    ('setup by keyboard', step_setup_by_keyboard),
    ('setup', step_setup),
    ('main tab round', step_main_tab_round),
    ('shortcuts', step_shortcuts),
    ('composer question', step_composer_question),
    ('row menu', step_row_menu),
    ('more menu, block question', step_more_menu),
    ('quick replies', step_quick_replies),
    ('message menu', step_message_menu),
    ('compose chooser', step_compose_chooser),
    ('accounts levels', step_accounts_levels),
    ('group editor', step_group_editor),
    ('pdf viewer', step_pdf_viewer),
    ('settings', step_settings),
    ('settings signature', step_settings_signature),
    ('settings label, server, cache', step_settings_label_and_server),
    ('settings rules', step_settings_rules),
    ('settings account', step_settings_account),
    ('identity from settings', step_identity_from_settings),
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
    run = Walk(args)
    passed = failed = 0
    started = time.monotonic()
    try:
        try:
            run.start()
        except Exception as e:
            print(f'FAIL start of the peers and the program: {e}', flush=True)
            traceback.print_exc()
            print('keyboard walk: 0 passed, 1 failed')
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
                    time.sleep(args.hold)
                break
            if args.until == name:
                break
    finally:
        run.stop()
    print(f'keyboard walk: {passed} passed, {failed} failed ({time.monotonic() - started:.0f} s)')
    return 0 if failed == 0 and passed > 0 else 1


if __name__ == '__main__':
    sys.exit(main())
