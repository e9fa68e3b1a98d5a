#!/usr/bin/env python3
"""Writes the demo's asset tree: the files a new player's first update brings
down (interface bundles, sounds, icons, avatars, camp buildings, medals, the
demo game's pictures), under the logical names the launcher's resource lists
select, with a size spread like the real game's. The bytes are stand-ins
except for the icons, which are small real PNG pictures, and the demo game's
art, copied from examples/demo-game/art (drawn by its draw_art.py). The game
module itself is built, not written here: scripts/run-demo.sh adds it.

    make_assets.py OUT_DIR [--scale S]

--scale multiplies every size (1.0 gives about 60 MB). Deterministic.
"""
import argparse
import json
import os
import random
import sys
import zlib
import struct

BUNDLES = [
    "lib/graphics/gui/new_gui_swf/purchases.swf", "lib/graphics/gui/new_gui_swf/premium.swf",
    "lib/graphics/gui/new_gui_swf/camp.swf", "lib/graphics/gui/swf/camp.swf",
    "lib/graphics/gui/new_gui_swf/pvp.swf", "lib/graphics/gui/new_gui_swf/pve.swf",
    "lib/graphics/gui/new_gui_swf/clock.swf", "lib/graphics/gui/new_gui_swf/leagues.swf",
    "lib/graphics/gui/new_gui_swf/friends.swf", "lib/graphics/gui/new_gui_swf/achievements.swf",
    "lib/graphics/gui/swf/arrow.swf", "lib/graphics/gui/swf/dashed_box.swf",
    "lib/graphics/gui/new_gui_swf/charsheet.swf", "lib/graphics/gui/new_gui_swf/hud.swf",
    "lib/graphics/gui/new_gui_swf/buttons.swf", "lib/graphics/gui/swf/blocks.swf",
    "lib/graphics/gui/swf/smiles.swf", "lib/graphics/gui/swf/ranks.swf",
]
SOUNDS = ["lib/sounds/guisfx.swf", "lib/sounds/battlesfx.swf", "lib/sounds/battle_START.mp3",
          "lib/sounds/battle_WIN.mp3"]
GAME_ART = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "demo-game", "art")
ICONS = ["info_icon_25_20", "moder_icon_25_20", "info_icon_small", "moder_icon_small", "energy", "level_icon",
         "nickname_separator", "mcamp0", "mcamp1", "mcamp2", "mcamp3", "factory", "lab", "prison", "barracks",
         "hangar", "bar", "watchtower", "camp_icon_bank"]


def png(width, height, rng):
    """A small gradient badge as a real PNG."""
    r0, g0, b0 = rng.randrange(40, 200), rng.randrange(40, 200), rng.randrange(40, 200)
    rows = []
    for y in range(height):
        row = bytearray([0])
        for x in range(width):
            edge = min(x, y, width - 1 - x, height - 1 - y)
            a = 255 if edge > 0 else 160
            k = 0.6 + 0.4 * (1 - y / max(1, height - 1))
            row += bytes([int(r0 * k), int(g0 * k), int(b0 * k), a])
        rows.append(bytes(row))
    raw = zlib.compress(b"".join(rows), 9)

    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", raw) + chunk(b"IEND", b""))


def blob(size, rng):
    # Bundles are compressed data in the real game: random bytes are a fair
    # stand-in (they do not shrink in transit either).
    return rng.randbytes(size)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("out")
    ap.add_argument("--scale", type=float, default=1.0)
    args = ap.parse_args()
    rng = random.Random(20261223)
    files = {}
    for name in BUNDLES:
        files[name] = blob(int(rng.randint(300_000, 3_500_000) * args.scale), rng)
    for name in SOUNDS:
        files[name] = blob(int(rng.randint(500_000, 4_000_000) * args.scale), rng)
    for name in ICONS:
        files[f"lib/graphics/icons/{name}.png"] = png(25, 20, rng)
    for i in range(40):
        files[f"lib/graphics/icons/avatars/male/m_{i:02d}.png"] = png(48, 48, rng)
        files[f"lib/graphics/icons/avatars/female/f_{i:02d}.png"] = png(48, 48, rng)
    for i in range(30):
        files[f"lib/graphics/icons/medals/medal_{i:02d}.png"] = png(32, 32, rng)
    for faction in ("north", "south"):
        files[f"lib/graphics/icons/faction_{faction}.png"] = png(64, 64, rng)
    for money in ("gold", "silver"):
        files[f"lib/graphics/icons/money_{money}.png"] = png(20, 20, rng)
    files["lib/graphics/icons/usables/icon_crate.png"] = png(40, 40, rng)
    files["lib/graphics/icons/weapons/smg1_1_long.png"] = png(96, 32, rng)
    # The launcher keeps the low-quality art only: the normal-quality path
    # would never reach a device (vornpack warns of such files).
    files["lib/graphics/gfx/low/creature/selectors.arp"] = blob(int(600_000 * args.scale), rng)
    # The demo game's pictures, under the logical names it asks for.
    for root, _, names in os.walk(GAME_ART):
        for n in sorted(names):
            if n.endswith((".png", ".jpg")):
                path = os.path.join(root, n)
                with open(path, "rb") as f:
                    files[os.path.relpath(path, GAME_ART).replace(os.sep, "/")] = f.read()
    # The server's string file, merged over the built-in strings.
    files["locale.js"] = json.dumps({
        "download_progressbar_text_0": "Проверяем обновления сервера",
        "preload_progressbar_text_0": "Загружаемся",
    }, ensure_ascii=False).encode("utf-8")

    total = 0
    for name, data in files.items():
        path = os.path.join(args.out, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        total += len(data)
    print(f"{len(files)} files, {total / 1e6:.1f} MB in {args.out}")


if __name__ == "__main__":
    sys.exit(main())
