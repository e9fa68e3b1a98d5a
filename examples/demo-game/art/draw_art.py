#!/usr/bin/env python3
"""Draws the demo game's art into the asset tree below this folder, under the
logical names the game asks the bundle manager for:

    lib/graphics/gfx/backgrounds/100/demo_camp.jpg     1400 x 800, the camp at dusk
    lib/graphics/gfx/backgrounds/75/demo_camp.jpg      1050 x 600, the same at 75 %
    lib/graphics/icons/avatars/players/demo_hero.png   240 x 400 RGBA, the player's stalker
    lib/graphics/icons/avatars/players/demo_face_N.png 96 x 96, the player (0) and five friends
    lib/graphics/icons/demo/energy.png, gold.png, silver.png   48 x 48 RGBA, the top bar's counters

The game takes the background of the screen's resource folder ("/75" up to
a screen scale of 1.5, "/100" above), as the launcher's lists do.

Procedural and seeded, so every run writes the same pixels.

    python3 examples/demo-game/art/draw_art.py [--out DIR]

Needs Pillow and numpy (Debian: python3-pil, python3-numpy).
"""

import argparse
import math
import os
import sys

try:
    import numpy as np
    from PIL import Image, ImageDraw, ImageFilter
except ImportError:
    # A user-level interpreter (pyenv, venv) often shadows the system one that
    # carries the Debian packages; retry once with the system interpreter.
    if os.path.exists("/usr/bin/python3") and os.path.realpath(sys.executable) != os.path.realpath(
            "/usr/bin/python3") and not os.environ.get("DRAW_ART_REEXEC"):
        os.environ["DRAW_ART_REEXEC"] = "1"
        os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)
    sys.exit("draw_art.py needs Pillow and numpy (apt-get install python3-pil python3-numpy)")

HERE = os.path.dirname(os.path.abspath(__file__))
CAMP = "lib/graphics/gfx/backgrounds/%s/demo_camp.jpg"
HERO = "lib/graphics/icons/avatars/players/demo_hero.png"
W, H = 1400, 800
HORIZON = 470
SS = 3


def rgb(hexstr):
    hexstr = hexstr.lstrip("#")
    return np.array([int(hexstr[i:i + 2], 16) / 255.0 for i in (0, 2, 4)], dtype=np.float32)


def smooth_noise(rng, n, scale):
    """1-D value noise of n samples, features about `scale` samples apart."""
    knots = rng.random(int(n / scale) + 3)
    x = np.arange(n) / scale
    i = x.astype(int)
    t = x - i
    t = t * t * (3 - 2 * t)
    return knots[i] * (1 - t) + knots[i + 1] * t


def mask_from_polygons(polys, size=(W, H)):
    img = Image.new("L", (size[0] * SS, size[1] * SS), 0)
    d = ImageDraw.Draw(img)
    for poly in polys:
        d.polygon([(x * SS, y * SS) for x, y in poly], fill=255)
    img = img.resize(size, Image.LANCZOS)
    return np.asarray(img, dtype=np.float32) / 255.0


def paint(canvas, mask, colour, alpha=1.0):
    m = (mask * alpha)[..., None]
    canvas[:] = canvas * (1 - m) + colour * m


def glow(canvas, cx, cy, radius, colour, strength):
    yy, xx = np.mgrid[0:H, 0:W].astype(np.float32)
    d = np.sqrt((xx - cx) ** 2 + (yy - cy) ** 2) / radius
    canvas += colour * (strength * np.exp(-d * d))[..., None]


def draw_camp(rng):
    yy, xx = np.mgrid[0:H, 0:W].astype(np.float32)
    # Sky: night blue at the top, ember orange along the horizon.
    t = np.clip(yy / HORIZON, 0, 1)[..., None]
    top, mid, low = rgb("#141a33"), rgb("#5a3550"), rgb("#f08a3c")
    sky = np.where(t < 0.6, top + (mid - top) * (t / 0.6), mid + (low - mid) * ((t - 0.6) / 0.4))
    canvas = sky.astype(np.float32).copy()
    # Stars in the upper sky.
    for _ in range(220):
        x, y = rng.integers(0, W), rng.integers(0, int(HORIZON * 0.55))
        b = rng.random() * 0.6 + 0.2
        canvas[y, x] = np.minimum(1, canvas[y, x] + b)
    # The low sun behind the city.
    glow(canvas, 430, HORIZON - 30, 260, rgb("#ffb060"), 0.55)
    glow(canvas, 430, HORIZON - 30, 60, rgb("#fff0c0"), 0.9)

    # Far city: broken towers in the haze.
    polys = []
    x = -20
    while x < W:
        w = rng.integers(30, 90)
        h = rng.integers(60, 230)
        top_y = HORIZON - h
        if rng.random() < 0.4:  # a broken top
            polys.append([(x, HORIZON), (x, top_y + 20), (x + w * 0.4, top_y), (x + w * 0.7, top_y + 35),
                          (x + w, top_y + 15), (x + w, HORIZON)])
        else:
            polys.append([(x, HORIZON), (x, top_y), (x + w, top_y), (x + w, HORIZON)])
        x += w + rng.integers(-10, 25)
    # A radio mast.
    polys.append([(1010, HORIZON), (1022, HORIZON - 300), (1026, HORIZON - 300), (1038, HORIZON)])
    paint(canvas, mask_from_polygons(polys), rgb("#3a2a44"), 0.85)

    # Hills in front of the city.
    n = smooth_noise(rng, W + 1, 180) * 50 + smooth_noise(rng, W + 1, 40) * 12
    hill = [(0, H)] + [(x, HORIZON + 30 - n[x]) for x in range(0, W + 1, 4)] + [(W, H)]
    paint(canvas, mask_from_polygons([hill]), rgb("#2a2230"))

    # Ground: dusty, lit from the horizon.
    g = np.clip((yy - HORIZON) / (H - HORIZON), 0, 1)[..., None]
    ground = rgb("#4a3326") * (1 - g) + rgb("#1c130e") * g
    n2 = smooth_noise(rng, W + 1, 120) * 22
    ground_line = [(0, H)] + [(x, HORIZON + 60 - n2[x]) for x in range(0, W + 1, 4)] + [(W, H)]
    gm = mask_from_polygons([ground_line])
    grain = (rng.random((H, W)).astype(np.float32) - 0.5) * 0.05
    paint(canvas, gm, ground + grain[..., None])

    # The camp: a palisade, tents, a watchtower, barrels.
    polys = []
    for i in range(26):
        px = 760 + i * 24
        top = HORIZON + 28 - (i % 3) * 6 - rng.integers(0, 8)
        polys.append([(px, HORIZON + 95), (px, top + 10), (px + 9, top), (px + 18, top + 10), (px + 18, HORIZON + 95)])
    paint(canvas, mask_from_polygons(polys), rgb("#3b2a20"))
    tower = [[(1180, HORIZON + 100), (1195, HORIZON - 120), (1203, HORIZON - 120), (1192, HORIZON + 100)],
             [(1270, HORIZON + 100), (1255, HORIZON - 120), (1263, HORIZON - 120), (1280, HORIZON + 100)],
             [(1170, HORIZON - 120), (1290, HORIZON - 120), (1280, HORIZON - 160), (1180, HORIZON - 160)],
             [(1165, HORIZON - 160), (1295, HORIZON - 160), (1230, HORIZON - 200)]]
    paint(canvas, mask_from_polygons(tower), rgb("#21171a"))
    # A searchlight beam from the tower.
    beam = mask_from_polygons([[(1215, HORIZON - 140), (1245, HORIZON - 140), (820, 40), (640, 90)]])
    beam = np.asarray(Image.fromarray((beam * 255).astype(np.uint8)).filter(ImageFilter.GaussianBlur(18)),
                      dtype=np.float32) / 255.0
    canvas += rgb("#fff2c8") * (beam * 0.18)[..., None]
    tents = [[(860, HORIZON + 150), (960, HORIZON + 60), (1060, HORIZON + 150)],
             [(1040, HORIZON + 165), (1120, HORIZON + 95), (1200, HORIZON + 165)]]
    paint(canvas, mask_from_polygons(tents), rgb("#4d5a3a"))
    tent_shade = [[(960, HORIZON + 60), (1060, HORIZON + 150), (975, HORIZON + 150)],
                  [(1120, HORIZON + 95), (1200, HORIZON + 165), (1130, HORIZON + 165)]]
    paint(canvas, mask_from_polygons(tent_shade), rgb("#2f3824"))
    barrels = []
    for bx, by in ((1230, HORIZON + 175), (1262, HORIZON + 178), (1246, HORIZON + 150)):
        barrels.append([(bx, by), (bx + 26, by), (bx + 26, by - 36), (bx, by - 36)])
    paint(canvas, mask_from_polygons(barrels), rgb("#6a2e1e"))

    # The campfire: logs, flames and warm light on the ground.
    fx, fy = 980, HORIZON + 215
    glow(canvas, fx, fy - 20, 230, rgb("#ff8a30"), 0.38)
    logs = [[(fx - 50, fy + 8), (fx + 40, fy - 8), (fx + 44, fy + 2), (fx - 46, fy + 18)],
            [(fx - 40, fy - 8), (fx + 50, fy + 8), (fx + 46, fy + 18), (fx - 44, fy + 2)]]
    paint(canvas, mask_from_polygons(logs), rgb("#2a1a10"))
    flames = []
    for i in range(7):
        a = (i - 3) * 11
        hgt = 70 - abs(i - 3) * 14 + rng.integers(0, 12)
        flames.append([(fx + a - 12, fy), (fx + a + rng.integers(-6, 6), fy - hgt), (fx + a + 12, fy)])
    paint(canvas, mask_from_polygons(flames), rgb("#ffb347"))
    inner = [[(fx - 14, fy), (fx + 2, fy - 42), (fx + 16, fy)]]
    paint(canvas, mask_from_polygons(inner), rgb("#fff1a8"))
    glow(canvas, fx, fy - 25, 40, rgb("#ffd27a"), 0.5)

    # Rubble in the foreground, darkest at the bottom edge.
    polys = []
    for _ in range(40):
        cx, cy = rng.integers(0, W), rng.integers(HORIZON + 240, H + 20)
        r = rng.integers(12, 46)
        k = rng.integers(5, 8)
        polys.append([(cx + r * math.cos(2 * math.pi * j / k + rng.random() * 0.5),
                       cy + r * 0.55 * math.sin(2 * math.pi * j / k + rng.random() * 0.5)) for j in range(k)])
    paint(canvas, mask_from_polygons(polys), rgb("#1a120e"), 0.9)

    # A vignette: the game's bars sit on the top and bottom edges.
    v = ((xx - W / 2) / (W / 2)) ** 2 * 0.5 + ((yy - H / 2) / (H / 2)) ** 2 * 0.6
    canvas *= np.clip(1.05 - v * 0.45, 0.45, 1)[..., None]
    return Image.fromarray((np.clip(canvas, 0, 1) * 255).astype(np.uint8), "RGB")


def draw_hero():
    """A stalker in a gas mask with a rifle, lit from the fire on the right."""
    w, h = 240, 400
    img = Image.new("RGBA", (w * SS, h * SS), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)

    def poly(points, colour):
        d.polygon([(x * SS, y * SS) for x, y in points], fill=colour)

    def ellipse(x0, y0, x1, y1, colour):
        d.ellipse([x0 * SS, y0 * SS, x1 * SS, y1 * SS], fill=colour)

    coat, coat_lit = (58, 66, 48, 255), (96, 104, 70, 255)
    dark, boot = (28, 28, 30, 255), (36, 30, 26, 255)
    # Legs and boots.
    poly([(88, 250), (118, 250), (114, 360), (92, 360)], coat)
    poly([(122, 250), (152, 250), (150, 360), (128, 360)], coat)
    poly([(132, 250), (152, 250), (150, 360), (140, 360)], coat_lit)
    poly([(84, 356), (116, 356), (120, 384), (76, 384)], boot)
    poly([(126, 356), (152, 356), (162, 384), (124, 384)], boot)
    # Long coat.
    poly([(78, 140), (162, 140), (172, 280), (68, 280)], coat)
    poly([(122, 140), (162, 140), (172, 280), (126, 280)], coat_lit)
    # Vest with pouches.
    poly([(86, 150), (156, 150), (152, 226), (90, 226)], (44, 48, 40, 255))
    for px in (94, 118, 136):
        poly([(px, 200), (px + 16, 200), (px + 16, 222), (px, 222)], (70, 64, 44, 255))
    # Belt.
    poly([(80, 230), (160, 230), (161, 240), (79, 240)], (30, 24, 20, 255))
    poly([(114, 229), (126, 229), (126, 241), (114, 241)], (150, 130, 80, 255))
    # Back arm, the rifle, the front arm over it.
    poly([(74, 150), (92, 148), (98, 222), (80, 226)], coat)
    poly([(40, 206), (210, 176), (214, 186), (44, 218)], dark)          # barrel and body
    poly([(70, 204), (120, 196), (126, 224), (96, 230)], (52, 40, 30, 255))  # stock
    poly([(150, 186), (166, 184), (170, 210), (156, 212)], dark)        # magazine
    poly([(146, 146), (166, 150), (176, 196), (156, 200)], coat_lit)
    ellipse(150, 186, 176, 206, (150, 120, 96, 255))                    # glove
    # Hood, mask and the lit lenses.
    ellipse(86, 64, 154, 146, (48, 54, 40, 255))
    ellipse(112, 64, 156, 144, (76, 84, 58, 255))
    ellipse(96, 84, 146, 138, (34, 36, 36, 255))
    ellipse(102, 96, 120, 114, (255, 170, 70, 255))
    ellipse(124, 96, 142, 114, (255, 170, 70, 255))
    ellipse(106, 99, 114, 107, (255, 236, 190, 255))
    ellipse(128, 99, 136, 107, (255, 236, 190, 255))
    ellipse(110, 118, 134, 140, (24, 24, 26, 255))                     # filter
    poly([(100, 132), (144, 132), (150, 150), (94, 150)], (40, 44, 34, 255))  # collar
    # A backpack edge behind the shoulder.
    poly([(60, 136), (82, 132), (84, 210), (62, 214)], (70, 58, 40, 255))

    img = img.resize((w, h), Image.LANCZOS)
    # A dark rim so the figure reads against any part of the scene.
    alpha = img.split()[3]
    rim = alpha.filter(ImageFilter.MaxFilter(5)).filter(ImageFilter.GaussianBlur(2))
    out = Image.new("RGBA", (w, h), (10, 8, 8, 0))
    out.putalpha(rim.point(lambda a: int(a * 0.7)))
    out.alpha_composite(img)
    return out


FACE = "lib/graphics/icons/avatars/players/demo_face_%d.png"
ICON = "lib/graphics/icons/demo/%s.png"
# Background, hood, lenses of the player's face and the five friends'.
FACES = [((52, 70, 58), (58, 66, 48), (255, 170, 70)),
         ((70, 48, 60), (92, 60, 52), (120, 220, 255)),
         ((40, 56, 84), (52, 60, 70), (255, 120, 90)),
         ((80, 70, 40), (96, 86, 50), (170, 255, 140)),
         ((48, 48, 52), (34, 36, 40), (255, 220, 120)),
         ((84, 44, 40), (70, 74, 56), (255, 90, 200))]


def draw_face(background, hood, lens):
    """A head in a hood and gas mask, in a rounded frame."""
    n = 96
    img = Image.new("RGBA", (n * SS, n * SS), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    S = lambda *v: [x * SS for x in v]
    d.rounded_rectangle(S(0, 0, n - 1, n - 1), radius=16 * SS, fill=background + (255,))
    d.rounded_rectangle(S(0, n * 0.55, n - 1, n - 1), radius=16 * SS, fill=tuple(c // 2 for c in background) + (255,))
    d.ellipse(S(14, 10, 82, 96), fill=hood + (255,))
    lit = tuple(min(255, c + 34) for c in hood)
    d.ellipse(S(44, 10, 84, 92), fill=lit + (255,))
    d.ellipse(S(24, 28, 72, 86), fill=(34, 36, 36, 255))
    for x in (30, 52):
        d.ellipse(S(x, 40, x + 16, 56), fill=lens + (255,))
        d.ellipse(S(x + 4, 44, x + 10, 50), fill=(255, 245, 220, 255))
    d.ellipse(S(38, 62, 58, 82), fill=(22, 22, 24, 255))
    d.polygon([tuple(S(18, 96)), tuple(S(30, 80)), tuple(S(66, 80)), tuple(S(78, 96))], fill=hood + (255,))
    return img.resize((n, n), Image.LANCZOS)


def draw_icon(kind):
    n = 48
    img = Image.new("RGBA", (n * SS, n * SS), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    S = lambda *v: [x * SS for x in v]
    if kind == "energy":
        bolt = [(27, 2), (8, 27), (22, 27), (17, 46), (40, 17), (25, 17), (32, 2)]
        d.polygon([tuple(S(x + 1, y + 1)) for x, y in bolt], fill=(60, 30, 0, 200))
        d.polygon([tuple(S(x, y)) for x, y in bolt], fill=(255, 206, 60, 255))
        d.polygon([tuple(S(x, y)) for x, y in bolt[:3]], fill=(255, 240, 150, 255))
    else:
        rim, face, shine = ((150, 100, 20), (240, 190, 60), (255, 240, 170)) if kind == "gold" else \
                           ((110, 116, 126), (196, 204, 214), (250, 252, 255))
        d.ellipse(S(2, 2, 46, 46), fill=rim + (255,))
        d.ellipse(S(6, 5, 42, 41), fill=face + (255,))
        d.ellipse(S(12, 10, 36, 34), outline=rim + (255,), width=2 * SS)
        d.polygon([tuple(S(24, 13)), tuple(S(27, 21)), tuple(S(35, 22)), tuple(S(29, 27)), tuple(S(31, 35)),
                   tuple(S(24, 30)), tuple(S(17, 35)), tuple(S(19, 27)), tuple(S(13, 22)), tuple(S(21, 21))],
                  fill=rim + (255,))
        d.ellipse(S(10, 8, 20, 16), fill=shine + (200,))
    return img.resize((n, n), Image.LANCZOS)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--out", default=HERE)
    args = ap.parse_args()
    rng = np.random.default_rng(20261224)
    camp = draw_camp(rng)
    hero = draw_hero()
    camp75 = camp.resize((W * 3 // 4, H * 3 // 4), Image.LANCZOS)
    pictures = [(CAMP % "100", camp), (CAMP % "75", camp75), (HERO, hero)]
    pictures += [(FACE % i, draw_face(*look)) for i, look in enumerate(FACES)]
    pictures += [(ICON % kind, draw_icon(kind)) for kind in ("energy", "gold", "silver")]
    for name, image in pictures:
        path = os.path.join(args.out, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        if name.endswith(".jpg"):
            image.save(path, quality=86, optimize=True, subsampling=2)
        else:
            image.save(path, optimize=True)
        print(f"{path}: {image.size[0]} x {image.size[1]}, {os.path.getsize(path) // 1024} KB")


if __name__ == "__main__":
    sys.exit(main())
