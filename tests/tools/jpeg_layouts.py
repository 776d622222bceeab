#!/usr/bin/env python3
"""Writes JPEG layouts that no writer on Debian makes, for the block editor's differential check: each
variant is a valid baseline file (a cjpeg output, sequential, Huffman-coded, one scan) with its
segments rewritten and its entropy-coded data kept as it was, so libjpeg reads the same coefficients
from every variant (but for those that say what they change).

- Huffman tables moved to slots 2 and 3, or mixed over the four slots, the scan header naming them;
- SOF1 (extended sequential) in place of SOF0;
- the DHT segments before DQT, merged into one segment, or one table a segment between DQT and SOF;
- a Huffman or quantisation table defined twice before the scan (a decoy first, the second wins);
- fill bytes 0xFF before every marker (the header's, the restart markers', the end marker), and
  before the stuffed 0xFF 0x00 pairs of the data (libjpeg skips them there too);
- no DHT at all: libjpeg-turbo reads the scan with the standard tables, as motion JPEG frames expect
  (the same picture where the base was coded with them: cjpeg without -optimize);
- data after the end marker (junk, or a whole second JPEG);
- quantisation tables with 16-bit entries, under SOF0 and SOF1;
- COM and APPn segments between the coding segments; a DRI of 0; a DRI before everything else;
- tables defined in slots nothing uses; one APPn segment of nearly 64 KB, one whose length field says
  0 (libjpeg reads it as empty and goes on).

Usage: jpeg_layouts.py OUTDIR BASE.jpg...   writes OUTDIR/<base name>-<variant>.jpg for each base.
"""

import os
import struct
import sys

SOF0, SOF1, DHT, DQT, DRI, SOS, EOI, COM, APP15 = 0xC0, 0xC1, 0xC4, 0xDB, 0xDD, 0xDA, 0xD9, 0xFE, 0xEF


class Jpeg:
    """A file as its segments up to the scan header, and everything after it as bytes."""

    def __init__(self, data):
        if data[:2] != b"\xff\xd8":
            raise ValueError("not a JPEG")
        self.segments, at = [], 2
        while True:
            if data[at] != 0xFF:
                raise ValueError("no marker at %d" % at)
            marker = data[at + 1]
            length = struct.unpack_from(">H", data, at + 2)[0]
            self.segments.append([marker, data[at + 4:at + 2 + length]])
            at += 2 + length
            if marker == SOS:
                break
        self.rest = data[at:]  # the entropy-coded data, the end marker and anything after it
        if self.first(SOF0) is None:
            raise ValueError("not a baseline file")

    def first(self, marker):
        return next((s for s in self.segments if s[0] == marker), None)

    def bytes(self, fill=b""):
        out = b"\xff\xd8"
        for marker, payload in self.segments:
            out += fill + bytes([0xFF, marker]) + struct.pack(">H", len(payload) + 2) + payload
        return out + self.rest

    def copy(self):
        other = Jpeg.__new__(Jpeg)
        other.segments = [list(s) for s in self.segments]
        other.rest = self.rest
        return other

    # The Huffman tables as (class, slot, counts, symbols), in file order.
    def huffman_tables(self):
        tables = []
        for marker, payload in self.segments:
            at = 0
            while marker == DHT and at < len(payload):
                counts = payload[at + 1:at + 17]
                n = sum(counts)
                tables.append((payload[at] >> 4, payload[at] & 15, counts, payload[at + 17:at + 17 + n]))
                at += 17 + n
        return tables

    # The quantisation tables as (slot, 64 values in zigzag order), in file order.
    def quant_tables(self):
        tables = []
        for marker, payload in self.segments:
            at = 0
            while marker == DQT and at < len(payload):
                wide, slot = payload[at] >> 4, payload[at] & 15
                if wide:
                    values = list(struct.unpack_from(">64H", payload, at + 1))
                    at += 129
                else:
                    values = list(payload[at + 1:at + 65])
                    at += 65
                tables.append((slot, values))
        return tables

    def without(self, *markers):
        self.segments = [s for s in self.segments if s[0] not in markers]

    # Inserts segments before the first segment of kind `before` (or at the end of the header's
    # coding segments, before SOS).
    def insert(self, before, segments):
        at = next(i for i, s in enumerate(self.segments) if s[0] == before)
        self.segments[at:at] = [list(s) for s in segments]


def dht(tables):
    return [DHT, b"".join(bytes([c << 4 | slot]) + bytes(counts) + bytes(symbols) for c, slot, counts, symbols in tables)]


def dqt(tables, wide=False):
    payload = b""
    for slot, values in tables:
        payload += bytes([(0x10 if wide else 0) | slot])
        payload += struct.pack(">64H", *values) if wide else bytes(values)
    return [DQT, payload]


def moved_tables(jpeg, slot_of):
    """Huffman table (class, slot) moved to slot_of[class][slot], the scan header naming the new slots."""
    out = jpeg.copy()
    tables = [(c, slot_of[c][slot], counts, symbols) for c, slot, counts, symbols in jpeg.huffman_tables()]
    out.insert(DHT, [dht(tables)])
    first = next(i for i, s in enumerate(out.segments) if s[0] == DHT)
    out.segments = out.segments[:first + 1] + [s for s in out.segments[first + 1:] if s[0] != DHT]
    sos = bytearray(out.first(SOS)[1])
    for i in range(sos[0]):
        selectors = sos[2 + 2 * i]
        sos[2 + 2 * i] = slot_of[0][selectors >> 4] << 4 | slot_of[1][selectors & 15]
    out.first(SOS)[1] = bytes(sos)
    return out


def decoy(table):
    """A valid table of the same class and slot that codes the symbols differently: their order reversed."""
    c, slot, counts, symbols = table
    return (c, slot, counts, bytes(reversed(symbols)))


def fill_restarts(rest, fill):
    """The scan's restart markers and end marker with fill bytes before them."""
    out, at = bytearray(), 0
    while at < len(rest):
        byte = rest[at]
        if byte == 0xFF and at + 1 < len(rest) and (0xD0 <= rest[at + 1] <= 0xD7 or rest[at + 1] == EOI):
            out += fill
            out += rest[at:at + 2]
            if rest[at + 1] == EOI:
                return bytes(out + rest[at + 2:])
            at += 2
            continue
        out.append(byte)
        at += 1
    return bytes(out)


def fill_stuffed(rest, fill):
    """The scan's stuffed 0xFF bytes (0xFF 0x00) with fill bytes before them, up to the end marker."""
    end = rest.find(b"\xff\xd9")
    return rest[:end].replace(b"\xff\x00", fill + b"\xff\x00") + rest[end:]


def variants(data):
    base = Jpeg(data)
    huffman, quant = base.huffman_tables(), base.quant_tables()
    made = {}

    made["slots23"] = moved_tables(base, {0: {0: 2, 1: 3}, 1: {0: 2, 1: 3}}).bytes()
    made["slots-mixed"] = moved_tables(base, {0: {0: 3, 1: 1}, 1: {0: 2, 1: 0}}).bytes()
    made["slots-swapped"] = moved_tables(base, {0: {0: 1, 1: 0}, 1: {0: 1, 1: 0}}).bytes()

    out = base.copy()
    out.first(SOF0)[0] = SOF1
    made["sof1"] = out.bytes()

    out = base.copy()
    out.without(DHT)
    out.insert(DQT, [dht(huffman)])
    made["dht-first"] = out.bytes()

    out = base.copy()
    out.without(DHT, DQT)
    pieces = []
    for i in range(max(len(huffman), len(quant))):
        if i < len(quant):
            pieces.append(dqt([quant[i]]))
        if i < len(huffman):
            pieces.append(dht([huffman[i]]))
    out.insert(SOF0, pieces)
    made["dht-split"] = out.bytes()

    # Every table defined twice before the scan: a decoy, then the real one (the second definition wins).
    out = base.copy()
    out.insert(SOF0, [dht([decoy(t) for t in huffman])])
    made["dht-repeated"] = out.bytes()
    out = base.copy()
    out.without(DHT)
    out.insert(SOS, [dht([decoy(t) for t in huffman] + huffman)])
    made["dht-repeated-in-segment"] = out.bytes()
    out = base.copy()
    out.insert(DQT, [dqt([(slot, [min(255, v * 2 + 1) for v in values]) for slot, values in quant])])
    made["dqt-repeated"] = out.bytes()

    fill = b"\xff\xff\xff"
    out = base.copy()
    out.rest = fill_restarts(out.rest, fill)
    made["fill-ff"] = out.bytes(fill)

    out = base.copy()
    out.rest = fill_stuffed(out.rest, b"\xff")
    made["fill-ff-in-data"] = out.bytes()

    out = base.copy()
    out.without(DHT)
    made["dht-omitted"] = out.bytes()

    made["trailing-junk"] = data + b"\0\0\0trailing bytes after the end marker\xff\xd9\xff"
    made["trailing-jpeg"] = data + data

    for name, marker in [("dqt16", SOF0), ("dqt16-sof1", SOF1)]:
        out = base.copy()
        out.without(DQT)
        out.insert(SOF0, [dqt(quant, wide=True)])
        out.first(SOF0)[0] = marker
        made[name] = out.bytes()

    out = base.copy()
    out.insert(DHT, [[COM, b"a comment between SOF and DHT"], [APP15, b"APP15 between the tables"]])
    out.insert(SOS, [[COM, b"a comment before SOS"]])
    made["com-between"] = out.bytes()

    if base.first(DRI) is None:
        out = base.copy()
        out.insert(SOS, [[DRI, b"\0\0"]])
        made["dri-zero"] = out.bytes()
    else:
        out = base.copy()
        dri = base.first(DRI)
        out.without(DRI)
        out.segments.insert(0, list(dri))
        made["dri-first"] = out.bytes()

    out = base.copy()
    spare = [(c, slot, counts, symbols) for c, slot, counts, symbols in huffman if slot == 0]
    out.insert(SOS, [dht([(c, 3, counts, symbols) for c, _, counts, symbols in spare]),
                     dqt([(3, [1] * 64)])])
    made["unused-tables"] = out.bytes()

    out = base.copy()
    out.segments.insert(0, [0xE9, bytes(i * 7 & 255 for i in range(65533))])
    made["app-64k"] = out.bytes()
    made["app-length-0"] = data[:2] + b"\xff\xe5\x00\x00" + data[2:]
    return made


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    outdir = sys.argv[1]
    os.makedirs(outdir, exist_ok=True)
    for path in sys.argv[2:]:
        with open(path, "rb") as f:
            data = f.read()
        stem = os.path.splitext(os.path.basename(path))[0]
        for name, made in variants(data).items():
            with open(os.path.join(outdir, "%s-%s.jpg" % (stem, name)), "wb") as f:
                f.write(made)


if __name__ == "__main__":
    main()
