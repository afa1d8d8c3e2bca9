"""A shop's newsletter of the usual shape, written for this suite: a 100 %
wrapper table on a grey ground holding a centred 600-pixel white table
(style block and media query, a hero band, two- and three-column product
grids, bulletproof buttons, a footer), in a folder of its own; and what the
run reads of its drawing: the white column inside the grey band, in the
program's screenshot and in a browser's drawing of the same prepared page."""

import os
import shutil
import subprocess
import tempfile

FOLDER = 'Shop news'
SUBJECT = 'Spring sale: new arrivals'
COLUMN = 600
GROUND = (242, 242, 242)
PAPER = (255, 255, 255)


def _products(columns):
    cells = ''.join(
        f'<td class="col" width="{100 // columns}%" valign="top" style="padding:10px">'
        f'<table role="presentation" width="100%" cellpadding="0" cellspacing="0"><tr>'
        f'<td height="120" bgcolor="#2e86ab">&nbsp;</td></tr></table>'
        f'<p style="margin:10px 0 4px 0;font-family:Arial,sans-serif;font-size:15px;font-weight:bold;color:#222222">'
        f'Item {i + 1}</p><p style="margin:0 0 10px 0;font-family:Arial,sans-serif;font-size:14px;color:#666666">'
        f'{19 + 10 * i},99 &euro;</p>'
        f'<table role="presentation" cellpadding="0" cellspacing="0" border="0" align="center"><tr>'
        f'<td bgcolor="#e4572e" style="border-radius:4px;padding:10px 18px" align="center">'
        f'<a href="https://shop.example.com/p/{i}" style="color:#ffffff;text-decoration:none;font-weight:bold;'
        f'font-family:Arial,sans-serif;font-size:14px">Buy</a></td></tr></table></td>'
        for i in range(columns))
    return ('<tr><td style="padding:0 10px"><table role="presentation" width="100%" cellpadding="0" '
            f'cellspacing="0" border="0"><tr>{cells}</tr></table></td></tr>')


def html():
    paragraph = ('<tr><td style="padding:10px 30px;font-family:Arial,sans-serif;font-size:16px;line-height:24px;'
                 'color:#333333"><h2 style="margin:0 0 8px 0;font-size:22px;color:#e4572e">New this week</h2>'
                 '<p style="margin:0">Our spring collection has arrived: light jackets, linen shirts and '
                 'canvas shoes, with free delivery on every order until Sunday.</p></td></tr>')
    rows = ''.join(paragraph + _products(2) + paragraph + _products(3) for _ in range(3))
    return ('<!DOCTYPE html PUBLIC "-//W3C//DTD XHTML 1.0 Transitional//EN" '
            '"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd">\n'
            '<html><head><meta http-equiv="Content-Type" content="text/html; charset=utf-8">'
            '<meta name="viewport" content="width=device-width, initial-scale=1"><title>Spring sale</title>'
            '<style type="text/css">body{margin:0;padding:0}table,td{border-collapse:collapse}'
            '@media only screen and (max-width:480px){.container{width:100% !important}'
            '.col{display:block !important;width:100% !important}}</style></head>\n'
            '<body style="margin:0;padding:0;background-color:#f2f2f2">'
            '<table role="presentation" width="100%" cellpadding="0" cellspacing="0" border="0" bgcolor="#f2f2f2">'
            '<tr><td align="center" style="padding:20px 0">'
            f'<table class="container" role="presentation" width="{COLUMN}" cellpadding="0" cellspacing="0" '
            f'border="0" align="center" bgcolor="#ffffff" style="width:{COLUMN}px">'
            # A blank band at the top of the column: the row the run measures.
            '<tr><td height="60" style="font-size:0;line-height:0">&nbsp;</td></tr>'
            '<tr><td height="200" bgcolor="#17a398">&nbsp;</td></tr>' + rows +
            '<tr><td align="center" style="padding:20px 30px;font-family:Arial,sans-serif;font-size:12px;'
            'color:#999999">Shop Example, 12 rue des Lilas, 75011 Paris. '
            '<a href="https://shop.example.com/unsubscribe" style="color:#999999">Unsubscribe</a></td></tr>'
            '</table></td></tr></table></body></html>')


def message():
    return ('From: Shop Example <news@shop.example.com>\r\n'
            'To: Alice <alice@example.test>\r\n'
            f'Subject: {SUBJECT}\r\n'
            'Date: Tue, 02 Dec 2025 08:00:00 +0100\r\n'
            'Message-ID: <e2e-newsletter@shop.example.com>\r\n'
            'MIME-Version: 1.0\r\nContent-Type: text/html; charset=utf-8\r\n\r\n' + html() + '\r\n').encode()


# --- reading a drawing -------------------------------------------------------

def pixels(path, box):
    """The RGB pixels of the box (x, y, width, height) of a picture, as rows
    of (r, g, b) tuples (ImageMagick writes them as a binary PPM)."""
    x, y, w, h = box
    raw = subprocess.run(['convert', path, '-crop', f'{w}x{h}+{x}+{y}', '+repage', '-depth', '8', 'ppm:-'],
                         capture_output=True, timeout=30, check=True).stdout
    # "P6\n<w> <h>\n255\n" then the samples.
    fields, at = [], 0
    while len(fields) < 4:
        while raw[at:at + 1].isspace():
            at += 1
        end = at
        while not raw[end:end + 1].isspace():
            end += 1
        fields.append(raw[at:end])
        at = end
    at += 1
    width, height = int(fields[1]), int(fields[2])
    data = raw[at:at + width * height * 3]
    return [[tuple(data[(r * width + c) * 3:(r * width + c) * 3 + 3]) for c in range(width)] for r in range(height)]


def _near(p, colour, tolerance=3):
    return all(abs(a - b) <= tolerance for a, b in zip(p, colour))


def column_in_row(row):
    """In one row of pixels: (ground_left, paper_left, paper_right,
    ground_right), the ends of the longest white run (the column) and of the
    grey ground on either side of it (at the column's own end where there is
    none); None when the row holds no white."""
    best, x = None, 0
    while x < len(row):
        if not _near(row[x], PAPER):
            x += 1
            continue
        start = x
        while x < len(row) and _near(row[x], PAPER):
            x += 1
        if best is None or x - 1 - start > best[1] - best[0]:
            best = (start, x - 1)
    if best is None:
        return None
    pl, pr = best
    gl, gr = pl, pr
    while gl - 1 >= 0 and _near(row[gl - 1], GROUND):
        gl -= 1
    while gr + 1 < len(row) and _near(row[gr + 1], GROUND):
        gr += 1
    return gl, pl, pr, gr


def column_box(rows, first=0):
    """A row across the column's blank top band: the first row from
    `first` down whose white run is wider than half the column, and ten
    rows below it (clear of the page's rounded corners): (row index, its
    column_in_row)."""
    for y in range(first, len(rows)):
        found = column_in_row(rows[y])
        if found and found[2] - found[1] > COLUMN // 2:
            y = min(y + 10, len(rows) - 1)
            return y, column_in_row(rows[y])
    return None


def browser():
    return shutil.which('chromium') or shutil.which('chromium-browser')


def browser_drawing(prepared_page_tool, width, height, into):
    """The browser's drawing of the page the program prepares for the
    newsletter, at `width` pixels: the path of its screenshot."""
    page = subprocess.run([prepared_page_tool], input=html().encode(), capture_output=True, timeout=30,
                          check=True).stdout
    folder = tempfile.mkdtemp(prefix='newsletter-', dir=into)
    page_path = os.path.join(folder, 'page.html')
    with open(page_path, 'wb') as f:
        f.write(page)
    shot = os.path.join(folder, f'browser-{width}.png')
    args = [browser(), '--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
            '--disable-background-networking', '--disable-component-update', '--disable-sync',
            '--hide-scrollbars', f'--user-data-dir={os.path.join(folder, "profile")}',
            f'--window-size={width},{height}', f'--screenshot={shot}', 'file://' + page_path]
    # Chromium refuses to start as root with its sandbox; users are not root.
    if hasattr(os, 'geteuid') and os.geteuid() == 0:
        args.insert(1, '--no-sandbox')
    subprocess.run(args, capture_output=True, timeout=120, check=True)
    return shot
