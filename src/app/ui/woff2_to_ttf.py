#!/usr/bin/env python3
"""Converts one WOFF2 font to TrueType: woff2_to_ttf.py IN.woff2 OUT.ttf

The files are named <family>-<subset>-<weight>-<normal|italic>.woff2. Their
name tables come from an instanced variable font and may carry another
instance's name (a 400 file calling itself "ExtraLight"), so the family,
style and weight are rewritten from the file name: every weight then sits
in one family, told apart by its weight class and italic bit.
"""
import os
import re
import sys

from fontTools.ttLib import TTFont

STYLE_NAMES = {
    (100, False): 'Thin', (200, False): 'ExtraLight', (300, False): 'Light', (400, False): 'Regular',
    (500, False): 'Medium', (600, False): 'SemiBold', (700, False): 'Bold', (800, False): 'ExtraBold',
    (900, False): 'Black',
}

src, dst = sys.argv[1], sys.argv[2]
m = re.fullmatch(r'([a-z]+)-[a-z-]+-(\d{3})-(normal|italic)\.woff2', os.path.basename(src))
if not m:
    sys.exit(f'woff2_to_ttf: unexpected file name {src}')
family = m.group(1).capitalize()
weight = int(m.group(2))
italic = m.group(3) == 'italic'
style = STYLE_NAMES[(weight, False)]
if italic:
    style = 'Italic' if style == 'Regular' else style + ' Italic'

font = TTFont(src)
font.flavor = None
names = font['name']
for record in list(names.names):
    if record.nameID in (1, 2, 4, 6, 16, 17):
        names.removeNames(nameID=record.nameID)
full = f'{family} {style}'
for name_id, value in ((1, family), (2, style), (4, full), (6, full.replace(' ', '-')),
                       (16, family), (17, style)):
    names.setName(value, name_id, 3, 1, 0x409)
os2 = font['OS/2']
os2.usWeightClass = weight
os2.fsSelection &= ~0b1100001  # italic, bold, regular bits
if italic:
    os2.fsSelection |= 0b1
elif weight == 400:
    os2.fsSelection |= 0b1000000
if weight >= 700 and not italic:
    os2.fsSelection |= 0b100000
font['head'].macStyle = (1 if weight >= 700 else 0) | (2 if italic else 0)
font.save(dst)
