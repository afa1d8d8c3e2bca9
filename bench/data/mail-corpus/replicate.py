#!/usr/bin/env python3
"""Replicate the seed messages (the .eml files beside this script) into a Maildir of N messages (new/ folder).
Each replica k rewrites every Message-ID, In-Reply-To and References id <x> as <x.rK>, so threads
stay whole inside a replica and no two replicas share an id. With --new-words, one message in ten also
brings three made-up words no other message has (the vocabulary grows with the mailbox, as real mail's
does): as the first line of its text when it is a single part sent as it is, else at the end of its
subject's first line. The same messages as bench/support/mail_replica.h's corpus_message.
Usage: replicate.py [--new-words] OUT_MAILDIR N"""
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

MASK = (1 << 64) - 1
NEW_WORDS_PER_MESSAGE, NEW_WORDS_EVERY = 3, 10

def new_word(i, j):
    h = 1469598103934665603
    for v in (i, j):
        for b in range(8):
            h = ((h ^ ((v >> (8 * b)) & 0xff)) * 1099511628211) & MASK
    pairs = 3 + h % 3
    h //= 3
    word = []
    for _ in range(pairs):
        word.append(b"bcdfghjklmnprstvz"[h % 17:h % 17 + 1])
        h //= 17
        word.append(b"aeiou"[h % 5:h % 5 + 1])
        h //= 5
    return b"".join(word)

def with_new_words(msg, i):
    words = b" ".join(new_word(i, j) for j in range(NEW_WORDS_PER_MESSAGE))
    split = msg.find(b"\n\n")
    head = (msg if split < 0 else msg[:split]).lower()
    plain = split >= 0 and b"content-type: multipart" not in head and \
        b"content-transfer-encoding: base64" not in head and b"content-transfer-encoding: quoted-printable" not in head
    if plain:
        return msg[:split + 2] + words + b"\n" + msg[split + 2:]
    subject = 0 if head.startswith(b"subject:") else head.find(b"\nsubject:")
    if subject < 0:
        return b"Subject: " + words + b"\n" + msg
    eol = msg.find(b"\n", 0 if subject == 0 else subject + 1)
    return msg[:eol] + b" " + words + msg[eol:]

def main():
    args = sys.argv[1:]
    growing = "--new-words" in args
    args = [a for a in args if a != "--new-words"]
    out, n = args[0], int(args[1])
    here = os.path.dirname(os.path.abspath(__file__))
    seeds = [open(os.path.join(here, f), "rb").read() for f in sorted(os.listdir(here)) if f.endswith(".eml")]
    for d in ("cur", "new", "tmp"):
        os.makedirs(os.path.join(out, d), exist_ok=True)
    for i in range(n):
        k, s = divmod(i, len(seeds))
        with open(os.path.join(out, "new", "%07d.eml" % i), "wb") as f:
            msg = rewrite(seeds[s], k)
            if growing and i % NEW_WORDS_EVERY == NEW_WORDS_EVERY - 1:
                msg = with_new_words(msg, i)
            f.write(msg)

if __name__ == "__main__":
    main()
