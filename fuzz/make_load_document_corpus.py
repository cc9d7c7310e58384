#!/usr/bin/env python3
"""Writes the seed inputs of fuzz_load_document into fuzz/corpus/load_document/.

Small whole PDF files, one per way of reaching the objects: a classic table, a
cross-reference stream (Flate, PNG Up predictor), object streams, a hybrid file with
XRefStm, an incremental update with Prev, junk in front of the header, and a file with a
wrong Length and a sloppy startxref; and hostile shapes that once cost far more memory
than their size. Inputs the fuzzer finds later are kept beside them.
"""
import os
import zlib

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "load_document")


class Pdf:
    """Lays out objects and remembers their offsets, like tests/support/pdf_builder.h."""

    def __init__(self, header=b"%PDF-1.5\n%\xe2\xe3\xcf\xd3\n"):
        self.text = bytearray(header)
        self.section = {}  # number -> (type, field 2, field 3), of the section being built
        self.largest = 0

    def remember(self, number, entry):
        self.section[number] = entry
        self.largest = max(self.largest, number)

    def obj(self, number, body, generation=0):
        self.remember(number, (1, len(self.text), generation))
        self.text += b"%d %d obj\n%s\nendobj\n" % (number, generation, body)
        return self

    def stream(self, number, entries, data):
        return self.obj(number, b"<<%s /Length %d>>\nstream\n%s\nendstream" % (entries, len(data), data))

    def objstm(self, number, members, flate=True):
        header, bodies = b"", b""
        for n, body in members:
            header += b"%d %d " % (n, len(bodies))
            bodies += body + b"\n"
        data = header + bodies
        self.stream(number, b"/Type /ObjStm /N %d /First %d%s" % (len(members), len(header),
                    b" /Filter /FlateDecode" if flate else b""), zlib.compress(data) if flate else data)
        for index, (n, _) in enumerate(members):
            self.remember(n, (2, number, index))
        return self

    def table(self, trailer, entry_end=b" \n"):
        at = len(self.text)
        listed = {n: e for n, e in self.section.items() if e[0] != 2}
        listed.setdefault(0, (0, 0, 65535))
        out = b"xref\n"
        numbers = sorted(listed)
        i = 0
        while i < len(numbers):
            j = i
            while j + 1 < len(numbers) and numbers[j + 1] == numbers[j] + 1:
                j += 1
            out += b"%d %d\n" % (numbers[i], j - i + 1)
            for n in numbers[i:j + 1]:
                t, f2, f3 = listed[n]
                out += b"%010d %05d %s%s" % (f2, f3, b"f" if t == 0 else b"n", entry_end)
            i = j + 1
        self.text += out + b"trailer\n<< /Size %d %s >>\n" % (self.largest + 1, trailer)
        return at

    def xref_stream(self, number, entries, only_compressed=False, png=True):
        at = len(self.text)
        self.remember(number, (1, at, 0))
        rows = {n: e for n, e in self.section.items() if not only_compressed or e[0] == 2}
        if not only_compressed:
            rows.setdefault(0, (0, 0, 65535))
        raw, index = b"", b""
        numbers = sorted(rows)
        i = 0
        while i < len(numbers):
            j = i
            while j + 1 < len(numbers) and numbers[j + 1] == numbers[j] + 1:
                j += 1
            index += b"%d %d " % (numbers[i], j - i + 1)
            for n in numbers[i:j + 1]:
                t, f2, f3 = rows[n]
                raw += bytes([t]) + f2.to_bytes(4, "big") + (f3 & 0xFFFF).to_bytes(2, "big")
            i = j + 1
        params = b""
        if png:
            rows_out, previous = b"", bytes(7)
            for k in range(0, len(raw), 7):
                row = raw[k:k + 7]
                rows_out += b"\x02" + bytes((a - b) & 0xFF for a, b in zip(row, previous))
                previous = row
            raw = rows_out
            params = b" /DecodeParms << /Predictor 12 /Columns 7 >>"
        data = zlib.compress(raw)
        self.text += (b"%d 0 obj\n<< /Type /XRef /Size %d /W [1 4 2] /Index [%s] /Filter /FlateDecode%s "
                      b"/Length %d %s >>\nstream\n" % (number, self.largest + 1, index, params,
                                                      len(data), entries))
        self.text += data + b"\nendstream\nendobj\n"
        return at

    def finish(self, startxref):
        self.text += b"startxref\n%d\n%%%%EOF\n" % startxref
        return bytes(self.text)


def pages(pdf, count=2, flate=False):
    kids = b" ".join(b"%d 0 R" % (10 + 2 * i) for i in range(count))
    pdf.obj(1, b"<< /Type /Catalog /Pages 2 0 R >>")
    pdf.obj(2, b"<< /Type /Pages /Kids [%s] /Count %d /MediaBox [0 0 612 792] >>" % (kids, count))
    pdf.obj(3, b"<< /Title (Seed) /Producer <FEFF004B> >>")
    for i in range(count):
        pdf.obj(10 + 2 * i, b"<< /Type /Page /Parent 2 0 R /Contents %d 0 R /Resources << >> >>" % (11 + 2 * i))
        content = b"BT /F1 12 Tf 72 720 Td (page %d) Tj ET" % (i + 1)
        if flate:
            pdf.stream(11 + 2 * i, b" /Filter /FlateDecode", zlib.compress(content))
        else:
            pdf.stream(11 + 2 * i, b"", content)
    return pdf


def seeds():
    out = {}
    p = pages(Pdf(b"%PDF-1.4\n"))
    out["classic.pdf"] = p.finish(p.table(b"/Root 1 0 R /Info 3 0 R /ID [<0102> <0102>]", b"\r\n"))

    p = pages(Pdf(), flate=True)
    out["xref_stream.pdf"] = p.finish(p.xref_stream(20, b"/Root 1 0 R /Info 3 0 R"))

    p = Pdf()
    p.objstm(5, [(1, b"<< /Type /Catalog /Pages 2 0 R >>"),
                 (2, b"<< /Type /Pages /Kids [10 0 R] /Count 1 >>"),
                 (10, b"<< /Type /Page /Parent 2 0 R /Contents 11 0 R >>")])
    p.stream(11, b"", b"0 0 m 10 10 l S")
    out["object_stream.pdf"] = p.finish(p.xref_stream(20, b"/Root 1 0 R", png=False))

    p = pages(Pdf())
    p.obj(4, b"(in the table)")
    p.objstm(6, [(4, b"(in the stream)"), (7, b"[1 2 3]")], flate=False)
    stm = p.xref_stream(8, b"", only_compressed=True, png=False)
    out["hybrid.pdf"] = p.finish(p.table(b"/Root 1 0 R /XRefStm %d" % stm))

    p = pages(Pdf(b"%PDF-1.4\n"))
    p.obj(4, b"(old)").obj(5, b"(freed later)")
    first = p.table(b"/Root 1 0 R")
    p.section = {}
    p.obj(4, b"(new)")
    p.remember(5, (0, 0, 1))
    out["incremental.pdf"] = p.finish(p.table(b"/Root 1 0 R /Prev %d" % first, b"\n"))

    p = pages(Pdf(b"%PDF-1.3\n"))
    out["junk_header.pdf"] = b"junk " * 40 + p.finish(p.table(b"/Root 1 0 R"))

    p = pages(Pdf(b"%PDF-1.4\n"), count=1)
    p.obj(6, b"<< /Length 99 0 R >>\nstream\nlength is missing\nendstream")
    p.obj(7, b"<< /Length 3 >>\nstream\nlength is short\nendstream")
    at = p.table(b"/Root 1 0 R", b"")
    out["sloppy.pdf"] = p.finish(at - 7)

    # Hostile shapes that once cost far more memory than their size.
    # Object numbers 65,536 apart: each one a page of the set of numbers already seen.
    p = pages(Pdf(b"%PDF-1.4\n"), count=1)
    for k in range(1, 2500):
        p.remember(k << 16, (1, 9, 0))
    out["hostile_scattered_numbers.pdf"] = p.finish(p.table(b"/Root 1 0 R"))
    # An object stream whose header is 8 MB of tiny numbers, with N near 2^31.
    header = b"7 0 " + b"7 " * (4 << 20)
    p = pages(Pdf(), count=1)
    packed = zlib.compress(header, 9)
    p.obj(5, b"<< /Type /ObjStm /N 2147483647 /First %d /Filter /FlateDecode /Length %d >>\nstream\n%s\nendstream"
          % (len(header), len(packed), packed))
    p.remember(7, (2, 5, 0))
    out["hostile_object_stream_header.pdf"] = p.finish(p.xref_stream(20, b"/Root 1 0 R", png=False))
    return out


def main():
    os.makedirs(HERE, exist_ok=True)
    for name, data in seeds().items():
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
