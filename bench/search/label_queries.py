# Labels the queries of bench_search (see labelled_queries.txt): reads "kind|query[|intended]" lines
# on stdin, prints "kind|query|expected messages". Run from the repository root.
import email, email.policy, os, re, sys, unicodedata, html
d = 'bench/data/mail-corpus'
files = sorted(f for f in os.listdir(d) if f.endswith('.eml'))
def fold(s):
    s = unicodedata.normalize('NFKD', s.lower())
    return ''.join(c for c in s if not unicodedata.combining(c))
texts = []
for f in files:
    m = email.message_from_bytes(open(os.path.join(d, f), 'rb').read(), policy=email.policy.default)
    parts = []
    for h in ('subject', 'from', 'to', 'cc'):
        try: parts.append(str(m[h] or ''))
        except Exception: parts.append(' '.join(str(v) for k, v in m.raw_items() if k.lower() == h))
    for p in m.walk():
        if p.get_content_maintype() == 'multipart': continue
        fn = p.get_filename()
        if fn: parts.append(fn)
        if p.get_content_type() in ('text/plain', 'text/html') and not fn:
            try: t = p.get_content()
            except Exception: t = p.get_payload(decode=True).decode('latin-1')
            if p.get_content_type() == 'text/html': t = html.unescape(re.sub(r'<[^>]*>', ' ', t))
            parts.append(t)
    texts.append(set(re.findall(r'\w+', fold(' '.join(parts)))))
def expect(words):
    out = []
    for i, ws in enumerate(texts):
        if all(any(t.startswith(w) for t in ws) for w in words): out.append(i)
    return out
for line in sys.stdin:
    line = line.rstrip('\n')
    if not line or line.startswith('#'): continue
    kind, query, *rest = line.split('|')
    target = rest[0] if rest and rest[0] else query
    ids = expect(re.findall(r'\w+', fold(target)))
    print(f"{kind}|{query}|{' '.join(str(i) for i in ids)}")
