#!/usr/bin/env python3
"""Writes the small PDF fixtures of tests/data/pdfview (run by hand; the
encrypted copy comes from `qpdf --encrypt`, see README there)."""
import sys
import zlib


def pdf(pages):
    objs = []
    kids = []
    n_pages = len(pages)
    # 1 catalog, 2 pages, then (page, content) pairs, then the font
    font_id = 3 + 2 * n_pages
    for i, (w, h, text) in enumerate(pages):
        pid = 3 + 2 * i
        kids.append(f"{pid} 0 R")
    objs.append("<< /Type /Catalog /Pages 2 0 R >>")
    objs.append(f"<< /Type /Pages /Kids [{' '.join(kids)}] /Count {n_pages} >>")
    for i, (w, h, text) in enumerate(pages):
        cid = 4 + 2 * i
        objs.append(f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {w} {h}] "
                    f"/Resources << /Font << /F1 {font_id} 0 R >> >> /Contents {cid} 0 R >>")
        stream = (f"0 0 0.8 rg 20 20 {w/3:.2f} {h/3:.2f} re f "
                  f"BT /F1 24 Tf 40 {h-60:.2f} Td ({text}) Tj ET")
        objs.append(f"<< /Length {len(stream)} >>\nstream\n{stream}\nendstream")
    objs.append("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
    out = b"%PDF-1.4\n"
    offsets = []
    for i, o in enumerate(objs, start=1):
        offsets.append(len(out))
        out += f"{i} 0 obj\n{o}\nendobj\n".encode()
    xref = len(out)
    out += f"xref\n0 {len(objs)+1}\n0000000000 65535 f \n".encode()
    for off in offsets:
        out += f"{off:010d} 00000 n \n".encode()
    out += f"trailer\n<< /Size {len(objs)+1} /Root 1 0 R >>\nstartxref\n{xref}\n%%EOF\n".encode()
    return out


def huge_image_pdf(side):
    """One page with a little text and one grey image of side x side pixels,
    compressed twice over: a file of a few kilobytes whose image the
    renderer has to decode whole, side * side pixels, to draw the page."""
    raw = zlib.compress(bytes(side * side), 9)
    data = zlib.compress(raw, 9)
    content = (f"BT /F1 24 Tf 40 760 Td (Lourde) Tj ET "
               f"q 500 0 0 500 50 150 cm /Im1 Do Q")
    objs = [
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
        "/Resources << /Font << /F1 5 0 R >> /XObject << /Im1 6 0 R >> >> /Contents 4 0 R >>",
        f"<< /Length {len(content)} >>\nstream\n{content}\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    ]
    out = b"%PDF-1.4\n"
    offsets = []
    for i, o in enumerate(objs, start=1):
        offsets.append(len(out))
        out += f"{i} 0 obj\n{o}\nendobj\n".encode()
    offsets.append(len(out))
    out += (f"6 0 obj\n<< /Type /XObject /Subtype /Image /Width {side} /Height {side} /ColorSpace /DeviceGray "
            f"/BitsPerComponent 8 /Filter [/FlateDecode /FlateDecode] /Length {len(data)} >>\nstream\n").encode()
    out += data + b"\nendstream\nendobj\n"
    xref = len(out)
    out += f"xref\n0 {len(offsets)+1}\n0000000000 65535 f \n".encode()
    for off in offsets:
        out += f"{off:010d} 00000 n \n".encode()
    out += f"trailer\n<< /Size {len(offsets)+1} /Root 1 0 R >>\nstartxref\n{xref}\n%%EOF\n".encode()
    return out


if __name__ == "__main__":
    d = sys.argv[1]
    open(f"{d}/a4.pdf", "wb").write(pdf([(595.2756, 841.8898, "Page A4")]))
    open(f"{d}/three.pdf", "wb").write(pdf([(612, 792, "Un"), (612, 792, "Deux"), (612, 792, "Trois")]))
    open(f"{d}/square.pdf", "wb").write(pdf([(500, 500, "Carre")]))
    open(f"{d}/huge_image.pdf", "wb").write(huge_image_pdf(30000))
