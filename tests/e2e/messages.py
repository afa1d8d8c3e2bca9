"""The INBOX the end-to-end run starts from: a plain message, an HTML one
and one with an attachment, written for this suite; and a mailing list's
folder of more than a page (sealed.py makes the sealed messages)."""

PLAIN_SUBJECT = 'Lunch on Thursday'
HTML_SUBJECT = 'Quarterly figures'
ATTACHMENT_SUBJECT = 'Signed contract'
TEAM_SUBJECT = 'Team offsite'
TEAM_CC = 'gina@example.net'


def _message(n, subject, sender, headers, body, cc=None):
    return (f'From: {sender}\r\n'
            f'To: Alice <alice@example.test>\r\n'
            + (f'Cc: {cc}\r\n' if cc else '') +
            f'Subject: {subject}\r\n'
            f'Date: Mon, 0{n} Dec 2025 09:1{n}:00 +0100\r\n'
            f'Message-ID: <e2e-{n}@example.net>\r\n'
            'MIME-Version: 1.0\r\n' + headers + '\r\n' + body).encode('utf-8')


def inbox():
    return [
        ('plain', _message(1, PLAIN_SUBJECT, 'Bob Martin <bob@example.net>',
                           'Content-Type: text/plain; charset=utf-8\r\n',
                           'Hello Alice,\r\n\r\nShall we have lunch on Thursday at noon?\r\n\r\nBob\r\n')),
        ('html', _message(2, HTML_SUBJECT, 'Carol Diaz <carol@example.net>',
                          'Content-Type: text/html; charset=utf-8\r\n',
                          '<html><body><h1>Figures</h1><p>Sales grew by <b>12%</b> this quarter.</p>'
                          '</body></html>\r\n')),
        ('attachment', _message(3, ATTACHMENT_SUBJECT, 'Dan Evans <dan@example.net>',
                                'Content-Type: multipart/mixed; boundary="b1"\r\n',
                                '--b1\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n'
                                'The contract is attached.\r\n'
                                '--b1\r\nContent-Type: text/plain; name="contract.txt"\r\n'
                                'Content-Disposition: attachment; filename="contract.txt"\r\n\r\n'
                                'Terms and conditions.\r\n--b1--\r\n')),
        # To the user and a colleague: the one to answer to all and to forward.
        ('team', _message(5, TEAM_SUBJECT, 'Frank Green <frank@example.net>',
                          'Content-Type: text/plain; charset=utf-8\r\n',
                          'Hi both,\r\n\r\nThe offsite is on the 14th, at the lake house.\r\n\r\nFrank\r\n',
                          cc=f'Gina Hall <{TEAM_CC}>')),
    ]


def eml_file(subject, body):
    """A message saved as a file, as a mail program writes one."""
    return _message(4, subject, 'Erin Fox <erin@example.net>', 'Content-Type: text/plain; charset=utf-8\r\n',
                    body + '\r\n')


# A mailing list's folder, nested under a folder the server does not have:
# named by its whole path in the sidebar and in the move menu alike. It holds
# more than one page of the list, newest first.
KERNEL_FOLDER = 'Lists/Kernel'
KERNEL_LABEL = 'Lists / Kernel'
KERNEL_COUNT = 60


def kernel_subject(i):
    return f'Kernel patch {i:02d}'


def kernel_list():
    """The folder's messages in the order they arrived, the oldest first
    (patch 01 is the newest); all older than the INBOX's."""
    import datetime
    import email.utils
    newest = datetime.datetime(2025, 10, 31, 12, 0, tzinfo=datetime.timezone.utc)
    out = []
    for i in range(KERNEL_COUNT, 0, -1):
        date = email.utils.format_datetime(newest - datetime.timedelta(hours=i))
        out.append((f'From: Lin Wu <lin@lists.example.org>\r\n'
                    f'To: kernel@lists.example.org\r\n'
                    f'Subject: {kernel_subject(i)}\r\n'
                    f'Date: {date}\r\n'
                    f'Message-ID: <e2e-kernel-{i}@lists.example.org>\r\n'
                    'MIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n'
                    f'Patch {i} of the series.\r\n').encode())
    return out
