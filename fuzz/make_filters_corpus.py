#!/usr/bin/env python3
"""Writes the seed inputs of fuzz_filters into fuzz/corpus/filters/.

Each seed is the 8-byte header fuzz_filters.cpp reads (filter, predictor, colors, bits,
columns low/high, early change, bound) followed by stream data for that filter.
"""
import base64
import os
import zlib

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "filters")

# Header choice indexes, as in fuzz_filters.cpp.
PREDICTOR = {1: 0, 2: 1, 10: 2, 11: 3, 12: 4, 13: 5, 14: 6, 15: 7}
COLORS = {1: 0, 3: 1, 4: 2}
BITS = {8: 0, 1: 1, 2: 2, 4: 3, 16: 4}
DEFAULT_BOUND = 255


def header(kind, predictor=1, colors=1, bits=8, columns=1, early=1, bound=DEFAULT_BOUND):
    columns += 2  # the target subtracts 2 so that 0 and -1 are reachable
    return bytes([kind, PREDICTOR[predictor], COLORS[colors], BITS[bits], columns & 0xFF,
                  (columns >> 8) & 0x7F, 0 if early else 1, bound])


def lzw(data, early=True):
    """A plain LZW writer: leading clear, end code, MSB first."""
    bits = []
    table, nxt = {}, 258

    def emit(code):
        width = 9
        while width < 12 and nxt > (1 << width) - (1 if early else 0):
            width += 1
        bits.extend((code >> k) & 1 for k in range(width - 1, -1, -1))

    emit(256)
    w = b""
    for c in data:
        wc = w + bytes([c])
        if not w or wc in table:
            w = wc
            continue
        emit(w[0] if len(w) == 1 else table[w])
        if nxt < 4095:
            table[wc] = nxt
            nxt += 1
        w = bytes([c])
    if w:
        emit(w[0] if len(w) == 1 else table[w])
    emit(257)
    bits.extend([0] * (-len(bits) % 8))
    return bytes(int("".join(map(str, bits[i:i + 8])), 2) for i in range(0, len(bits), 8))


def png_up_rows(rows):
    out = b""
    prior = bytes(len(rows[0]))
    for row in rows:
        out += b"\x02" + bytes((a - b) & 0xFF for a, b in zip(row, prior))
        prior = row
    return out


TEXT = b"BT /F1 12 Tf 72 712 Td (Kelvorn) Tj ET\n0 0 1 rg 10 10 50 50 re f\n"
ROWS = [bytes((r * 7 + c * 3) & 0xFF for c in range(6)) for r in range(4)]

SEEDS = {
    "flate_text": header(0) + zlib.compress(TEXT),
    "flate_bounded": header(0, bound=3) + zlib.compress(TEXT * 4),
    "flate_png_up": header(1, predictor=12, colors=3, columns=2) + zlib.compress(png_up_rows(ROWS)),
    "flate_png_mixed": header(1, predictor=15, columns=5)
    + zlib.compress(b"\x00abcde\x01\x01\x02\x03\x04\x05\x03abcde\x04\x05\x06\x07\x08\x09"),
    "flate_tiff": header(1, predictor=2, bits=4, columns=3) + zlib.compress(bytes(range(13))),
    "lzw_text": header(2) + lzw(TEXT * 3),
    "lzw_no_early_tiff": header(2, predictor=2, columns=4, early=False) + lzw(TEXT * 3, False),
    "ascii85": header(3) + b"z87cUR\nD]j7B\r\nEbo7~>",
    "ascii85_open": header(3, bound=2) + base64.a85encode(TEXT),
    "roundtrip": header(4) + TEXT,
}

if __name__ == "__main__":
    os.makedirs(HERE, exist_ok=True)
    for name, content in SEEDS.items():
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(content)
