#!/usr/bin/env python3
"""Splits a subscriber file as Python's csv module does, for comparison.

Usage: csv_reference.py DELIMITER FILE... (the delimiter as its code
point). Prints, for each file, its rows as an array of arrays of strings,
leaving out the rows whose cells are all blank and a leading byte-order
mark; the files' arrays in one JSON array.
"""
import csv
import json
import sys


def rows_of(path, delimiter):
    with open(path, encoding="utf-8-sig", errors="replace", newline="") as f:
        rows = list(csv.reader(f, delimiter=delimiter))
    return [r for r in rows if any(c.strip() for c in r)]


delimiter = chr(int(sys.argv[1]))
json.dump([rows_of(p, delimiter) for p in sys.argv[2:]], sys.stdout, ensure_ascii=False)
