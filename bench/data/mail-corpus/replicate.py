#!/usr/bin/env python3
"""Replicate the seed messages (the .eml files beside this script) into a Maildir of N messages (new/ folder).
Each replica k rewrites every Message-ID, In-Reply-To and References id <x> as <x.rK>, so threads
stay whole inside a replica and no two replicas share an id. Usage: replicate.py OUT_MAILDIR N"""
import os, re, sys

ID = re.compile(rb"<([^<>\s]+)>")
ID_HEADERS = (b"message-id:", b"in-reply-to:", b"references:")

def rewrite(msg, k):
    head, sep, body = msg.partition(b"\n\n")
    out, in_ids = [], False
    for line in head.split(b"\n"):
        if line[:1] in (b" ", b"\t"):
            pass  # a continuation keeps the state of its header
        else:
            in_ids = line.lower().startswith(ID_HEADERS)
        if in_ids:
            line = ID.sub(lambda m: b"<" + m.group(1) + b".r%d>" % k, line)
        out.append(line)
    return b"\n".join(out) + sep + body

def main():
    out, n = sys.argv[1], int(sys.argv[2])
    here = os.path.dirname(os.path.abspath(__file__))
    seeds = [open(os.path.join(here, f), "rb").read() for f in sorted(os.listdir(here)) if f.endswith(".eml")]
    for d in ("cur", "new", "tmp"):
        os.makedirs(os.path.join(out, d), exist_ok=True)
    for i in range(n):
        k, s = divmod(i, len(seeds))
        with open(os.path.join(out, "new", "%07d.eml" % i), "wb") as f:
            f.write(rewrite(seeds[s], k))

if __name__ == "__main__":
    main()
