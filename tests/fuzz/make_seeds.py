#!/usr/bin/env python3
"""Writes the seeds that are easier to make than to keep by hand: inputs in
the repeat form of FuzzInput.h (0xFE, count / 16 as u16 little-endian, the
opening piece, the closing piece, the middle), which stand for nesting some
hundreds or a million levels deep, and resource maps whose stored names aim
at the launcher's own files. Run from anywhere; it rewrites only the files
named here. Usage: tests/fuzz/make_seeds.py"""
import json
import os
import struct

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")


def repeat(count, opening, closing, middle):
    units = (count + 15) // 16
    o, c = opening.encode(), closing.encode()
    return b"\xfe" + struct.pack("<H", units) + bytes([len(o)]) + o + bytes([len(c)]) + c + middle.encode()


def write(target, name, data):
    d = os.path.join(HERE, target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())


DEEP = 65535 * 16  # the most the form says: a million levels

for target in ("level_list", "locale", "resource_map", "vornpack_levels"):
    write(target, "repeat-600-objects", repeat(600, '{"a":', "}", "1"))
    write(target, "repeat-deepest-arrays", repeat(DEEP, "[", "]", ""))
write("level_list", "repeat-deepest-objects", repeat(DEEP, '{"a":', "}", "1"))
write("device_profile", "repeat-deep", repeat(4096, '{"screen":', "}", "1"))
write("bridge_status", "repeat-deep-level", b"qes_login\n" + repeat(0x0101 * 16, '{"a":', "}", "1"))
write("bridge_status", "repeat-deep-list", b"loadServerDataDidFinished\n" + repeat(65535 * 16, "[", "]", ""))
write("purchase_offers", "repeat-deep-offer",
      repeat(160, '{"purchases":[{"id":"1","google":', "}]}", '"ru.vorn.reals.100"'))
write("purchase_offers", "repeat-deep-products",
      repeat(160, '{"purchases":[{"id":"1","google":"g"}],"products":[{"productId":"g","price":', "}]}", '"1"'))
write("purchase_offers", "repeat-deepest-arrays", repeat(DEEP, "[", "]", ""))
write("launcher_script", "repeat-deep", repeat(4096, "[", "]", ""))
write("html_text", "repeat-deep-tags", repeat(2000, "<b><i>", "</i></b>", "x"))
write("html_text", "repeat-deep-font", repeat(400, '<font color="#ff0000">', "</font>", "x"))
# The configuration nested deep; and the version, after a plain configuration.
# The files are split at NULs before they are expanded, so these counts have
# no zero byte.
write("startup_files", "repeat-deep-config", repeat(0x7F7F * 16, "<e>", "</e>", "x") + b"\0<version>1</version>\0")
write("startup_files", "repeat-deep-version",
      b"<config><domain>http://h</domain><serverPath>/vorn/</serverPath></config>\0"
      + repeat(0x493E * 16, "<v>", "</v>", "7.1") + b"\0w2")
write("startup_files", "repeat-4112-version",
      b"<config><domain>http://h</domain><serverPath>/vorn/</serverPath></config>\0"
      + repeat(0x0101 * 16, "<v>", "</v>", "7.1") + b"\0")

# Stored names that are the launcher's own places below the storage root.
own = {
    "lib/sounds/a.mp3": {"name": ".store/vornzone.journal", "size": 3},
    "lib/sounds/b.mp3": {"name": ".store/vornzone.snapshot", "size": 3},
    "lib/sounds/c.mp3": {"name": ".store", "size": 3},
    "lib/sounds/d.mp3": {"name": "rewriterMobile.js", "size": 3},
    "lib/graphics/gui/swf/blocks.swf": {"name": ".store/.lock"},
    "locale.js": {"name": "rewriterMobile.js"},
}
write("resource_map", "own-places.json", json.dumps(own, indent=1))
