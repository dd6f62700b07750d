#!/usr/bin/env python3
"""Writes the OSC fuzz seeds into corpus/osc: well-formed messages and bundles and the
damaged shapes the decoder must survive."""
import os
import struct

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "osc")


def s(text):
    b = text.encode() + b"\0"
    return b + b"\0" * (-len(b) % 4)


def msg(address, tags, *args):
    return s(address) + s("," + tags) + b"".join(args)


def f(v):
    return struct.pack(">f", v)


def bundle(*elements, sizes=None):
    out = s("#bundle") + struct.pack(">Q", 1)
    for i, e in enumerate(elements):
        size = len(e) if sizes is None or sizes[i] is None else sizes[i]
        out += struct.pack(">I", size & 0xFFFFFFFF) + e
    return out


def nest(packet, levels):
    for _ in range(levels):
        packet = bundle(packet)
    return packet


FLOAT = msg("/zozuvade/rotspeed", "f", f(0.3))
SEEDS = {
    "float": FLOAT,
    "double": msg("/zozuvade/hue", "d", struct.pack(">d", 0.75)),
    "int": msg("/zozuvade/layout", "i", struct.pack(">i", 3)),
    "true": msg("/a", "T"),
    "false": msg("/a", "F"),
    "string": msg("/a", "s", s("text")),
    "blob": msg("/a", "b", struct.pack(">I", 3), b"\1\2\3\0"),
    "two_floats": msg("/a", "ff", f(0.1), f(0.9)),
    "bundle_two": bundle(FLOAT, msg("/b", "i", struct.pack(">i", 7))),
    "bundle_nested_8": nest(FLOAT, 8),
    "bundle_nested_9": nest(FLOAT, 9),
    "bundle_size_fffffffc": bundle(FLOAT, FLOAT, sizes=[None, 0xFFFFFFFC]),
    "bundle_size_too_big": bundle(FLOAT, sizes=[len(FLOAT) + 4]),
    "bundle_cut_after_size": bundle(FLOAT) + struct.pack(">I", 16),
    "blob_claims_too_much": msg("/a", "b", struct.pack(">I", 0x7FFFFFF0), b"\1\2\3\4"),
    "string_unterminated": s("/a") + s(",s") + b"abcdefgh",
    "address_unterminated": b"/zozuvade/rotspeed",
    "float_cut_short": msg("/a", "f", b"\x3f\x00"),
    "nan": msg("/a", "f", struct.pack(">I", 0x7FC00000)),
}

os.makedirs(HERE, exist_ok=True)
for name, data in SEEDS.items():
    with open(os.path.join(HERE, name + ".bin"), "wb") as out:
        out.write(data)
print("wrote %d seeds to %s" % (len(SEEDS), HERE))
