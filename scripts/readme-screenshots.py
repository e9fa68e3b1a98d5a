#!/usr/bin/env python3
"""Makes the README's screenshots from a demo run's: the named screens of a
cold start (splash, creation, update, game, shop), downscaled and reduced to
a palette so each stays well under 100 KB.

    python3 scripts/readme-screenshots.py SHOTS_DIR [OUT_DIR] [--width W]

SHOTS_DIR is the "screenshots" folder the demo's summary names; OUT_DIR
defaults to docs/screenshots. Needs Pillow (Debian's python3-pil).
"""
import argparse
import os
import sys

SHOTS = [("1-splash", "splash"), ("2-create", "create"), ("3-update", "update"), ("4-game", "game"),
         ("5-shop", "shop")]


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("shots")
    ap.add_argument("out", nargs="?", default=os.path.join(os.path.dirname(__file__), "..", "docs", "screenshots"))
    ap.add_argument("--width", type=int, default=512)
    args = ap.parse_args()
    try:
        from PIL import Image
    except ImportError:
        print("readme-screenshots: needs Pillow (apt-get install python3-pil; run it with /usr/bin/python3)",
              file=sys.stderr)
        return 1
    missing = [s for s, _ in SHOTS if not os.path.exists(os.path.join(args.shots, s + ".png"))]
    if missing:
        print(f"readme-screenshots: {args.shots} lacks {', '.join(m + '.png' for m in missing)} "
              "(take them from a cold start: scripts/run-demo.sh --fresh)", file=sys.stderr)
        return 1
    os.makedirs(args.out, exist_ok=True)
    for src, dst in SHOTS:
        im = Image.open(os.path.join(args.shots, src + ".png")).convert("RGB")
        im = im.resize((args.width, round(im.height * args.width / im.width)), Image.LANCZOS)
        im = im.quantize(colors=256, method=Image.Quantize.MEDIANCUT, dither=Image.Dither.NONE)
        path = os.path.join(args.out, dst + ".png")
        im.save(path, optimize=True)
        print(f"{path}: {os.path.getsize(path) // 1024} KB")
    return 0


if __name__ == "__main__":
    sys.exit(main())
