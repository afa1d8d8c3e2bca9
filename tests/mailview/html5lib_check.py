#!/usr/bin/python3
"""Reads a JSON list of prepared pages and prints, for each page, what a
browser-grade HTML5 parser (html5lib) finds in it that must not be there:
script, event handlers, javascript: URLs, remote references outside the
data-blocked- form, a missing or repeated security policy element."""
import json
import re
import sys

import html5lib

REMOTE = re.compile(r"^(?:https?:|ftp:)?//|^https?:|^ftp:", re.I)
FETCHED = {"src", "srcset", "poster", "background", "data", "action", "formaction",
           "xlink:href", "{http://www.w3.org/1999/xlink}href", "lowsrc", "dynsrc", "ping"}
CSP_PREFIX = "default-src 'none'"


def squeeze(value):
    return "".join(c for c in value if ord(c) > 0x20).lower()


def css_problems(text):
    t = squeeze(text)
    out = []
    for m in re.finditer(r"url\(['\"]?([^'\")]*)", t):
        if REMOTE.search(m.group(1)) or m.group(1).startswith("javascript:"):
            out.append("remote url() in style")
    # A disabled word keeps a prefix ("x-expression("), which no engine reads.
    for word in ("@import", "expression(", "javascript:", "-moz-binding", "behavior:"):
        if re.search(r"(?<![-\w])" + re.escape(word), t):
            out.append("style holds " + word)
    return out


def problems(page):
    doc = html5lib.parse(page, treebuilder="etree", namespaceHTMLElements=False)
    found = []
    csp = 0
    for el in doc.iter():
        tag = el.tag if isinstance(el.tag, str) else ""
        local = tag.split("}")[-1].lower()
        if local in ("script", "iframe", "frame", "object", "embed", "applet", "base", "link"):
            found.append("element " + local)
        if local == "meta":
            if (el.get("http-equiv") or "").lower() == "content-security-policy" and \
                    (el.get("content") or "").startswith(CSP_PREFIX):
                csp += 1
            else:
                found.append("meta element")
        if local == "style" and el.text:
            found += css_problems(el.text)
        for name, value in el.attrib.items():
            lname = name.lower()
            if lname.startswith("on"):
                found.append("handler " + name)
            if "javascript:" in squeeze(value) or "vbscript:" in squeeze(value):
                found.append("script URL in " + name)
            if lname in FETCHED and not lname.startswith("data-blocked-"):
                values = value.split(",") if lname == "srcset" else [value]
                if any(REMOTE.search(v.strip()) for v in values):
                    found.append("remote " + name)
            if lname == "style":
                found += css_problems(value)
    if csp != 1:
        found.append("%d policy elements" % csp)
    return found


def main():
    pages = json.load(open(sys.argv[1], encoding="utf-8"))
    for i, page in enumerate(pages):
        for p in problems(page):
            print("%d: %s" % (i, p))


if __name__ == "__main__":
    main()
