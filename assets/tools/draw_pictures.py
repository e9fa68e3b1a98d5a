#!/usr/bin/env python3
"""Draws the launcher's packaged pictures: the splash, the nine loading-screen
backgrounds, the maintenance picture, the game logo, the tick box and the
sign-in screens' pictures (account icon, social button, Play button face,
factions, avatars).

Everything is procedural (gradients, value noise, silhouettes drawn as
polygons, additive light) and seeded, so a run always gives the same files.

    python3 assets/tools/draw_pictures.py --out assets/pictures
    python3 assets/tools/draw_pictures.py --out /tmp/p --only preloader_4 logo

Needs Pillow and numpy (Debian: python3-pil, python3-numpy).
"""

import argparse
import math
import os
import sys
import time

try:
    import numpy as np
    from PIL import Image, ImageChops, ImageDraw, ImageFont
except ImportError:
    # A user-level interpreter (pyenv, venv) often shadows the system one that
    # carries the Debian packages; retry once with the system interpreter.
    if os.path.exists("/usr/bin/python3") and os.path.realpath(sys.executable) != os.path.realpath(
            "/usr/bin/python3") and not os.environ.get("DRAW_PICTURES_REEXEC"):
        os.environ["DRAW_PICTURES_REEXEC"] = "1"
        os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)
    sys.exit("draw_pictures.py needs Pillow and numpy (apt-get install python3-pil python3-numpy)")

FONT_DIR = "/usr/share/fonts/truetype/open-sans"
W, H = 1224, 500          # loading-screen background, design units
SPLASH_W, SPLASH_H = 1400, 800
ERROR_W, ERROR_H = 1024, 580
LOGO_W, LOGO_H = 1224, 168
CHECK_SIZE = 30           # tick box: 15 design units, drawn at twice the size
SS = 3                    # supersampling of silhouette masks
JPEG_QUALITY = 88
MAX_JPEG_BYTES = 400 * 1024


# --------------------------------------------------------------------------
# numeric helpers
# --------------------------------------------------------------------------

def col(hexstr):
    hexstr = hexstr.lstrip("#")
    return np.array([int(hexstr[i:i + 2], 16) / 255.0 for i in (0, 2, 4)], dtype=np.float32)


def mix(a, b, t):
    return a + (b - a) * t


def smoothstep(e0, e1, x):
    t = np.clip((x - e0) / (e1 - e0), 0.0, 1.0)
    return t * t * (3.0 - 2.0 * t)


def _box1d(a, r, axis):
    n = a.shape[axis]
    pad = [(0, 0)] * a.ndim
    pad[axis] = (r + 1, r)
    c = np.cumsum(np.pad(a, pad, mode="edge"), axis=axis, dtype=np.float64)
    hi = [slice(None)] * a.ndim
    lo = [slice(None)] * a.ndim
    hi[axis] = slice(2 * r + 1, 2 * r + 1 + n)
    lo[axis] = slice(0, n)
    return ((c[tuple(hi)] - c[tuple(lo)]) / (2 * r + 1)).astype(np.float32)


def blur(a, sigma):
    """Gaussian blur approximated by three box passes (Pillow cannot blur float images)."""
    if sigma < 0.35:
        return a
    if sigma > 12:
        # Wide blurs are done at reduced size: same look, a fraction of the cost.
        f = int(sigma // 6)
        h, w = a.shape[:2]
        small = downsample(a, f)
        small = blur(small, sigma / f)
        return upsample(small, w, h)
    r = max(1, int(round((math.sqrt(4 * sigma * sigma + 1) - 1) / 2)))
    out = a
    for _ in range(3):
        out = _box1d(out, r, 0)
        out = _box1d(out, r, 1)
    return out


def downsample(a, f):
    h, w = a.shape[:2]
    h2, w2 = h // f, w // f
    a = a[:h2 * f, :w2 * f]
    if a.ndim == 2:
        return a.reshape(h2, f, w2, f).mean(axis=(1, 3))
    return a.reshape(h2, f, w2, f, a.shape[2]).mean(axis=(1, 3))


def _resize_f(a, w, h):
    return np.asarray(Image.fromarray(a.astype(np.float32), "F").resize((w, h), Image.BICUBIC))


def upsample(a, w, h):
    if a.ndim == 2:
        return _resize_f(a, w, h)
    return np.stack([_resize_f(a[..., i], w, h) for i in range(a.shape[2])], axis=-1)


def noise(rng, w, h, cx, cy=None):
    """Value noise with cells of cx × cy units, bicubic between lattice points."""
    cy = cy or cx
    gw, gh = int(w / cx) + 4, int(h / cy) + 4
    g = rng.random((gh, gw), dtype=np.float32)
    up = _resize_f(g, int(gw * cx), int(gh * cy))
    ox, oy = int(cx * 1.5), int(cy * 1.5)
    return up[oy:oy + h, ox:ox + w]


def fbm(rng, w, h, cx, cy=None, octaves=5, gain=0.5):
    cy = cy or cx
    total = np.zeros((h, w), np.float32)
    amp, norm = 1.0, 0.0
    for _ in range(octaves):
        if cx < 1.2 or cy < 1.2:
            break
        total += amp * noise(rng, w, h, cx, cy)
        norm += amp
        amp *= gain
        cx, cy = cx / 2.0, cy / 2.0
    return total / norm


def fbm1d(rng, n, cell, octaves=4, gain=0.5):
    total = np.zeros(n, np.float32)
    amp, norm = 1.0, 0.0
    for _ in range(octaves):
        if cell < 1.5:
            break
        k = int(n / cell) + 4
        g = rng.random(k).astype(np.float32)
        xs = np.arange(n) / cell + 1.5
        i = np.floor(xs).astype(int)
        t = xs - i
        t = t * t * (3 - 2 * t)
        total += amp * (g[i] * (1 - t) + g[i + 1] * t)
        norm += amp
        amp *= gain
        cell /= 2.0
    return total / norm


def vgrad(w, h, stops):
    """Vertical gradient; stops are (y fraction, colour)."""
    ys = np.linspace(0, 1, h, dtype=np.float32)
    pos = [s[0] for s in stops]
    out = np.empty((h, 3), np.float32)
    for c in range(3):
        out[:, c] = np.interp(ys, pos, [s[1][c] for s in stops])
    return np.repeat(out[:, None, :], w, axis=1)


def radial(w, h, cx, cy, rx, ry=None, power=2.0):
    ry = ry or rx
    y, x = np.mgrid[0:h, 0:w].astype(np.float32)
    d = np.sqrt(((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2)
    return np.exp(-d ** power)


def paint(img, a, c):
    a = a[..., None]
    img *= (1 - a)
    img += a * c


def add(img, a, c, k=1.0):
    img += a[..., None] * (np.asarray(c, np.float32) * k)


def shift(a, dx, dy):
    out = np.zeros_like(a)
    h, w = a.shape[:2]
    xs0, xs1 = max(0, dx), min(w, w + dx)
    ys0, ys1 = max(0, dy), min(h, h + dy)
    out[ys0:ys1, xs0:xs1] = a[ys0 - dy:ys1 - dy, xs0 - dx:xs1 - dx]
    return out


def zoom_blur(a, cx, cy, length=0.35, steps=28):
    """Streaks light away from (cx, cy): the classic crepuscular-ray pass."""
    h, w = a.shape
    f = 2
    small = Image.fromarray(downsample(a, f).astype(np.float32), "F")
    scx, scy = cx / f, cy / f
    acc = np.zeros((h // f, w // f), np.float32)
    wsum = 0.0
    for i in range(steps):
        s = 1.0 - length * i / steps
        wt = 1.0 - i / steps
        t = small.transform(small.size, Image.AFFINE, (s, 0, scx * (1 - s), 0, s, scy * (1 - s)),
                            Image.BILINEAR)
        acc += np.asarray(t) * wt
        wsum += wt
    return upsample(acc / wsum, w, h)


# --------------------------------------------------------------------------
# silhouette masks
# --------------------------------------------------------------------------

class Mask:
    """A supersampled coverage mask drawn in design units."""

    def __init__(self, w=W, h=H, ss=SS, ox=0, oy=0):
        self.w, self.h, self.ss, self.ox, self.oy = w, h, ss, ox, oy
        self.im = Image.new("L", (int(w * ss), int(h * ss)), 0)
        self.d = ImageDraw.Draw(self.im)

    def P(self, x, y):
        return ((x - self.ox) * self.ss, (y - self.oy) * self.ss)

    def poly(self, pts, v=255):
        if len(pts) >= 3:
            self.d.polygon([self.P(x, y) for x, y in pts], fill=v)

    def rect(self, x0, y0, x1, y1, v=255):
        self.d.rectangle([self.P(min(x0, x1), min(y0, y1)), self.P(max(x0, x1), max(y0, y1))], fill=v)

    def ellipse(self, cx, cy, rx, ry=None, v=255):
        ry = rx if ry is None else ry
        self.d.ellipse([self.P(cx - rx, cy - ry), self.P(cx + rx, cy + ry)], fill=v)

    def line(self, pts, wd, v=255, caps=True):
        px = [self.P(x, y) for x, y in pts]
        lw = max(1, int(round(wd * self.ss)))
        self.d.line(px, fill=v, width=lw, joint="curve")
        if caps and wd * self.ss > 2.5:
            r = wd * self.ss / 2.0
            for x, y in (px[0], px[-1]):
                self.d.ellipse([x - r, y - r, x + r, y + r], fill=v)

    def sub(self, x0, y0, x1, y1):
        x0, y0 = int(math.floor(x0)) - 1, int(math.floor(y0)) - 1
        x1, y1 = int(math.ceil(x1)) + 1, int(math.ceil(y1)) + 1
        return Mask(x1 - x0, y1 - y0, self.ss, x0, y0)

    def merge(self, s):
        bx = int((s.ox - self.ox) * self.ss)
        by = int((s.oy - self.oy) * self.ss)
        box = (bx, by, bx + s.im.size[0], by + s.im.size[1])
        region = self.im.crop(box)
        self.im.paste(ImageChops.lighter(region, s.im), box[:2])

    def arr(self):
        return np.asarray(self.im.reduce(self.ss), dtype=np.float32) / 255.0


def rot(pts, cx, cy, ang):
    c, s = math.cos(ang), math.sin(ang)
    return [(cx + (x - cx) * c - (y - cy) * s, cy + (x - cx) * s + (y - cy) * c) for x, y in pts]


# --------------------------------------------------------------------------
# silhouette library: every shape draws into a Mask at (x, base) with a size
# --------------------------------------------------------------------------

def terrain(m, rng, y0, amp, cell, x0=-10, x1=None, bottom=None, step=3):
    x1 = m.w + m.ox + 10 if x1 is None else x1
    bottom = m.h + m.oy + 10 if bottom is None else bottom
    n = int((x1 - x0) / step) + 2
    prof = fbm1d(rng, n, cell / step)
    ys = [y0 - amp * (p - 0.5) * 2 for p in prof]
    pts = [(x0 + i * step, ys[i]) for i in range(n)]
    m.poly(pts + [(pts[-1][0], bottom), (x0, bottom)])
    return lambda x: float(np.interp(x, [p[0] for p in pts], ys))


def ruined_building(m, rng, x, base, w, h, windows=0.25, holes=None, lights=None, rebar=True, style=None):
    s = m.sub(x - 8, base - h - 30, x + w + 8, base + 2)
    top = base - h
    style = style or rng.choice(["flat", "broken", "jagged", "skeleton", "skeleton", "broken"])
    body_top = top
    if style == "skeleton":
        body_top = top + h * rng.uniform(0.2, 0.4)
    if style == "flat":
        pts = [(x, base), (x, top)]
        xx = x
        while xx < x + w - 4:
            step = rng.uniform(4, 12)
            pts.append((xx, top - (rng.uniform(1, 4) if rng.random() < 0.25 else 0)))
            xx += step
        pts += [(x + w, top), (x + w, base)]
    elif style == "broken":
        # one big diagonal collapse from a high side
        hi_left = rng.random() < 0.5
        a = body_top + rng.uniform(0, 0.05) * h
        b = body_top + rng.uniform(0.25, 0.55) * h
        ya, yb = (a, b) if hi_left else (b, a)
        pts = [(x, base), (x, ya)]
        for i in range(1, 7):
            t = i / 7
            pts.append((x + w * t, ya + (yb - ya) * t + rng.uniform(-0.05, 0.05) * h))
        pts += [(x + w, yb), (x + w, base)]
    else:
        pts = [(x, base), (x, body_top + rng.uniform(0, 0.12) * h)]
        n = int(rng.integers(2, 5))
        for i in range(1, n + 1):
            xx = x + w * i / (n + 1) + rng.uniform(-3, 3)
            yy = body_top + (rng.uniform(0, 0.15) if rng.random() < 0.5 else rng.uniform(0.12, 0.3)) * h
            pts.append((xx, yy))
        pts += [(x + w, body_top + rng.uniform(0, 0.25) * h), (x + w, base)]
    s.poly(pts)
    roof_pts = pts[1:-1]
    roof = lambda xx: float(np.interp(xx, [p[0] for p in roof_pts], [p[1] for p in roof_pts]))
    fh = max(6.0, min(13.0, h / 12))
    if style == "skeleton":
        # the upper floors are gone down to the frame: slabs stepping back from one side,
        # each carried by its columns
        ncol = max(2, int(w / rng.uniform(9, 16)))
        from_left = rng.random() < 0.5
        floors = max(1, int((body_top - top) / fh))
        cw_ = (w - 1.5) / ncol
        for k in range(1, floors + 1):
            y = body_top - k * fh
            keep = max(1, int(round(ncol * (1 - (k - 0.5) / (floors + 0.8)) + rng.uniform(-0.6, 0.6))))
            keep = min(ncol, keep)
            if from_left:
                xa, xb = x, x + keep * cw_ + 1.5
            else:
                xa, xb = x + w - keep * cw_ - 1.5, x + w
            s.rect(xa, y, xb, y + max(1.3, fh * 0.2))
            for c in range(ncol + 1):
                cx0 = x + c * cw_
                if xa - 0.5 <= cx0 <= xb - 1.0:
                    s.rect(cx0, y, cx0 + 1.5, y + fh)
    if rebar:
        for _ in range(int(rng.integers(1, 4))):
            xx = x + rng.uniform(0.1, 0.9) * w
            yy = roof(xx)
            s.line([(xx, yy + 1), (xx + rng.uniform(-4, 4), yy - rng.uniform(3, 9))], 0.6, caps=False)
    if style == "flat" and rng.random() < 0.6:
        xx = x + rng.uniform(0.2, 0.7) * w
        if rng.random() < 0.5:
            s.line([(xx, top), (xx, top - rng.uniform(14, 34))], 0.9, caps=False)
        else:
            s.rect(xx, top - 9, xx + 9, top)
            s.line([(xx + 1, top - 9), (xx + 1, top - 13), (xx + 8, top - 13), (xx + 8, top - 9)], 0.7, caps=False)
    # a few blown-out windows show the sky through the ruin
    cols = max(2, int(w / max(6.0, fh * 0.9)))
    cw = w / cols
    y = base - fh * 1.3
    dead_cols = set(int(c) for c in rng.integers(0, cols, max(1, cols // 3)))
    while y > top + fh * 0.5:
        row_p = windows * (rng.uniform(0.2, 1.6) if rng.random() < 0.7 else 0.0)
        for c in range(cols):
            cx0 = x + c * cw + cw * 0.3
            if roof(cx0 + cw * 0.2) > y - fh * 0.5 or c in dead_cols:
                continue
            r = rng.random()
            if r < row_p:
                s.rect(cx0, y - fh * 0.5, cx0 + cw * 0.4, y, v=0)
            elif lights is not None and r < row_p + 0.035:
                lights.append((cx0 + cw * 0.2, y - fh * 0.25, cw * 0.4, fh * 0.5))
        y -= fh
    if holes is None:
        holes = rng.random() < 0.35
    if holes and style != "skeleton":
        hx = x + rng.uniform(0.25, 0.65) * w
        hy = roof(hx) + rng.uniform(0.2, 0.45) * h
        hr = rng.uniform(0.12, 0.22) * w
        hp = [(hx + hr * math.cos(a) * rng.uniform(0.6, 1.2), hy + hr * math.sin(a) * rng.uniform(0.6, 1.3))
              for a in np.linspace(0, 2 * math.pi, 11)[:-1]]
        s.poly(hp, v=0)
        for i in range(2):
            yy = hy - hr * 0.4 + i * hr * 0.7
            s.rect(hx - hr * 0.9, yy, hx + hr * 0.9, yy + 1.2)
    m.merge(s)
    return pts


def skyline(m, rng, x0, x1, base, hmin, hmax, wmin=24, wmax=70, gap=(2, 14), lights=None, windows=0.25,
            envelope=None):
    x = x0
    while x < x1:
        w = rng.uniform(wmin, wmax)
        h = rng.uniform(hmin, hmax)
        if envelope is not None:
            h *= envelope(x + w / 2)
        if h > 8:
            ruined_building(m, rng, x, base, w, h, windows=windows, lights=lights)
        x += w + rng.uniform(*gap)


def tv_tower(m, x, base, h):
    m.poly([(x - h * 0.05, base), (x - h * 0.012, base - h * 0.62), (x + h * 0.012, base - h * 0.62),
            (x + h * 0.05, base)])
    m.ellipse(x, base - h * 0.66, h * 0.05, h * 0.03)
    m.rect(x - h * 0.03, base - h * 0.70, x + h * 0.03, base - h * 0.64)
    m.line([(x, base - h * 0.7), (x, base - h * 0.86)], h * 0.012, caps=False)
    # the broken top leans over
    m.line([(x, base - h * 0.86), (x + h * 0.05, base - h * 0.98)], h * 0.007, caps=False)


def lattice(m, xl0, xr0, xl1, xr1, y0, y1, n, wd):
    """A tapered lattice section between two heights, legs and X braces."""
    m.line([(xl0, y0), (xl1, y1)], wd * 1.6, caps=False)
    m.line([(xr0, y0), (xr1, y1)], wd * 1.6, caps=False)
    for i in range(n):
        t0, t1 = i / n, (i + 1) / n
        ya, yb = y0 + (y1 - y0) * t0, y0 + (y1 - y0) * t1
        la, lb = xl0 + (xl1 - xl0) * t0, xl0 + (xl1 - xl0) * t1
        ra, rb = xr0 + (xr1 - xr0) * t0, xr0 + (xr1 - xr0) * t1
        m.line([(la, ya), (rb, yb)], wd, caps=False)
        m.line([(ra, ya), (lb, yb)], wd, caps=False)
        m.line([(lb, yb), (rb, yb)], wd, caps=False)


def crane(m, x, base, h, jib=1.0, side=1, broken=False):
    mw = h * 0.045
    lattice(m, x - mw, x + mw, x - mw, x + mw, base, base - h, int(h / (mw * 2.2)), max(0.6, mw * 0.18))
    top = base - h
    j = h * 0.75 * jib * side
    if broken:
        m.line([(x, top), (x + j * 0.55, top - h * 0.02), (x + j * 0.8, top + h * 0.22)], mw * 0.5, caps=False)
    else:
        m.line([(x, top), (x + j, top)], mw * 0.55, caps=False)
        m.line([(x, top + mw), (x + j, top + mw * 0.2)], mw * 0.25, caps=False)
        m.line([(x + j * 0.6, top), (x + j * 0.6, top + h * 0.25)], 0.6, caps=False)
        m.rect(x + j * 0.6 - 1.5, top + h * 0.25, x + j * 0.6 + 1.5, top + h * 0.25 + 3)
    m.line([(x, top), (x - j * 0.28, top)], mw * 0.7, caps=False)
    m.rect(x - j * 0.28, top, x - j * 0.2, top + mw * 1.6)
    m.poly([(x - mw * 0.5, top), (x, top - h * 0.12), (x + mw * 0.5, top)])
    m.line([(x, top - h * 0.12), (x + j * 0.7, top)], 0.5, caps=False)
    m.line([(x, top - h * 0.12), (x - j * 0.25, top)], 0.5, caps=False)
    m.rect(x - mw * 1.4, top + mw * 0.5, x + mw * 0.2, top + mw * 2.4)


def pylon(m, x, base, h):
    wd = max(0.55, h * 0.012)
    lattice(m, x - h * 0.2, x + h * 0.2, x - h * 0.05, x + h * 0.05, base, base - h * 0.85, 6, wd)
    m.poly([(x - h * 0.05, base - h * 0.85), (x, base - h), (x + h * 0.05, base - h * 0.85)])
    arms = []
    for yy, aw in ((0.78, 0.30), (0.62, 0.24)):
        y = base - h * yy
        m.line([(x - h * aw, y), (x + h * aw, y)], wd * 1.8, caps=False)
        m.line([(x - h * aw, y), (x - h * 0.06, y - h * 0.06)], wd, caps=False)
        m.line([(x + h * aw, y), (x + h * 0.06, y - h * 0.06)], wd, caps=False)
        arms += [(x - h * aw, y + 2), (x + h * aw, y + 2)]
    return arms


def wires(m, a, b, sag, wd=0.6):
    pts = []
    for i in range(25):
        t = i / 24
        pts.append((a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t + sag * 4 * t * (1 - t)))
    m.line(pts, wd, caps=False)


def pole(m, x, base, h, lean=0.0):
    tx = x + lean * h
    m.line([(x, base), (tx, base - h)], max(0.8, h * 0.025), caps=False)
    ang = math.atan2(h, tx - x)
    nx, ny = math.sin(ang), math.cos(ang)
    arm = h * 0.14
    y = base - h * 0.92
    ax = x + (tx - x) * 0.92
    m.line([(ax - arm * nx, y - arm * ny * 0.2), (ax + arm * nx, y + arm * ny * 0.2)], max(0.7, h * 0.018),
           caps=False)
    return (ax - arm * nx, y - arm * ny * 0.2), (ax + arm * nx, y + arm * ny * 0.2)


def branch(m, rng, x0, y0, ang, ln, w, depth, twist=0.3, spread=0.55, kids=(2, 4)):
    """A crooked branch that forks into thinner ones; ang in radians, up = pi/2."""
    pts = [(x0, y0)]
    xx, yy, a = x0, y0, ang
    for _ in range(4):
        a += rng.uniform(-twist, twist)
        xx += math.cos(a) * ln / 4
        yy -= math.sin(a) * ln / 4
        pts.append((xx, yy))
    limb(m, pts, list(np.linspace(max(0.5, w), max(0.45, w * 0.62), len(pts))))
    if depth <= 0 or ln < 3:
        return
    for _ in range(int(rng.integers(*kids))):
        na = a + rng.uniform(-spread, spread) * 1.4
        branch(m, rng, xx, yy, na, ln * rng.uniform(0.5, 0.72), w * 0.62, depth - 1, twist, spread, kids)


def dead_tree(m, rng, x, base, h, twist=0.35, spread=0.55, wd=None):
    wd = wd or h * 0.05
    m.poly([(x - wd * 1.8, base), (x - wd * 0.5, base - h * 0.08), (x + wd * 0.5, base - h * 0.08),
            (x + wd * 1.8, base)])
    branch(m, rng, x, base, math.pi / 2 + rng.uniform(-0.1, 0.1), h * 0.45, wd, 4, twist, spread)


def pine(m, rng, x, base, h, dead=False):
    m.line([(x, base), (x, base - h)], max(0.6, h * 0.025), caps=False)
    if dead:
        for i in range(int(h / 5)):
            y = base - h * 0.25 - i * 5
            if y < base - h:
                break
            ln = (base - y) / h
            ln = (1 - ln) * h * 0.22 * rng.uniform(0.4, 1.1)
            d = 1 if i % 2 else -1
            m.line([(x, y), (x + d * ln, y + ln * 0.3)], max(0.5, h * 0.008), caps=False)
        return
    tiers = int(rng.integers(5, 8))
    for i in range(tiers):
        t = i / tiers
        y = base - h * 0.15 - t * h * 0.8
        wdt = h * 0.22 * (1 - t) + h * 0.03
        pts = [(x - wdt, y)]
        for k in range(1, 6):
            xx = x - wdt + 2 * wdt * k / 6
            pts.append((xx, y - rng.uniform(0.02, 0.06) * h))
        pts.append((x + wdt, y))
        pts.append((x + wdt * 0.15, y - h * 0.22))
        pts.append((x, y - h * 0.28))
        pts.append((x - wdt * 0.15, y - h * 0.22))
        m.poly(pts)


def limb(m, pts, widths):
    """A tapered limb through the joints pts, widths at each joint."""
    for (p0, p1), (w0, w1) in zip(zip(pts, pts[1:]), zip(widths, widths[1:])):
        dx, dy = p1[0] - p0[0], p1[1] - p0[1]
        ln = math.hypot(dx, dy) or 1e-6
        nx, ny = -dy / ln, dx / ln
        m.poly([(p0[0] + nx * w0 / 2, p0[1] + ny * w0 / 2), (p1[0] + nx * w1 / 2, p1[1] + ny * w1 / 2),
                (p1[0] - nx * w1 / 2, p1[1] - ny * w1 / 2), (p0[0] - nx * w0 / 2, p0[1] - ny * w0 / 2)])
    for p, wd in zip(pts, widths):
        m.ellipse(p[0], p[1], wd / 2)


def _ik(s, hand, a, b):
    """Elbow of a two-bone arm from shoulder s to hand; the elbow hangs low."""
    dx, dy = hand[0] - s[0], hand[1] - s[1]
    d = max(1e-6, math.hypot(dx, dy))
    if d >= a + b:
        return (s[0] + dx * a / (a + b), s[1] + dy * a / (a + b))
    cos_t = max(-1.0, min(1.0, (a * a + d * d - b * b) / (2 * a * d)))
    t = math.acos(cos_t)
    base = math.atan2(dy, dx)
    best = None
    for sgn in (1, -1):
        e = (s[0] + a * math.cos(base + sgn * t), s[1] + a * math.sin(base + sgn * t))
        if best is None or e[1] > best[1]:
            best = e
    return best


RIFLE_PARTS = [
    [(0.0, -0.03), (0.26, -0.035), (0.26, 0.05), (0.0, 0.11)],           # stock
    [(0.26, -0.045), (0.62, -0.045), (0.62, 0.04), (0.26, 0.05)],        # receiver
    [(0.33, 0.04), (0.40, 0.04), (0.37, 0.16), (0.31, 0.15)],            # grip
    [(0.44, 0.04), (0.52, 0.04), (0.57, 0.20), (0.49, 0.215)],           # magazine
    [(0.62, -0.03), (0.86, -0.025), (0.86, 0.035), (0.62, 0.04)],        # handguard
    [(0.40, -0.045), (0.41, -0.085), (0.50, -0.085), (0.51, -0.045)],    # sight
]


def rifle(m, p0, p1):
    dx, dy = p1[0] - p0[0], p1[1] - p0[1]
    L = math.hypot(dx, dy)
    ux, uy = dx / L, dy / L
    nx, ny = -uy, ux
    if ny < 0:
        nx, ny = -nx, -ny

    def G(t, n):
        return (p0[0] + ux * t * L + nx * n * L, p0[1] + uy * t * L + ny * n * L)

    for part in RIFLE_PARTS:
        m.poly([G(t, n) for t, n in part])
    m.line([G(0.85, 0.0), G(1.0, 0.0)], 0.03 * L, caps=False)
    return G


POSES = {
    # legs: [hip, knee, ankle] back then front; drop lowers the upper body, lean tips it forward
    "stand": dict(legs=[[(-0.03, -0.50), (-0.04, -0.27), (-0.05, -0.045)],
                        [(0.03, -0.50), (0.045, -0.27), (0.055, -0.045)]], drop=0.0, lean=0.0, hold="low"),
    "walk": dict(legs=[[(-0.01, -0.50), (-0.06, -0.27), (-0.14, -0.05)],
                       [(0.02, -0.50), (0.09, -0.28), (0.11, -0.045)]], drop=0.0, lean=0.04, hold="low"),
    "aim": dict(legs=[[(-0.03, -0.50), (-0.09, -0.27), (-0.16, -0.045)],
                      [(0.03, -0.50), (0.08, -0.27), (0.10, -0.045)]], drop=0.0, lean=0.03, hold="aim"),
    "run": dict(legs=[[(-0.01, -0.48), (-0.10, -0.30), (-0.24, -0.20)],
                      [(0.03, -0.48), (0.17, -0.33), (0.14, -0.05)]], drop=0.02, lean=0.22, hold="port"),
    "crouch": dict(legs=[[(-0.02, -0.32), (-0.07, -0.05), (-0.22, -0.045)],
                         [(0.02, -0.32), (0.15, -0.31), (0.14, -0.045)]], drop=0.18, lean=0.05, hold="aim"),
}


def figure(m, x, base, h, pose="stand", facing=1, gear="helmet", weapon="rifle", pack=True):
    """A survivor or soldier about h units tall, feet at (x, base), facing +1 (right) or -1."""
    f = facing
    P = POSES[pose]
    drop, lean = P["drop"], P["lean"]

    def T(px, py):
        py += drop
        px += lean * max(0.0, -py - 0.45)
        return (x + f * px * h, base + py * h)

    def TL(px, py):
        return (x + f * px * h, base + py * h)

    for leg in P["legs"]:
        pts = [TL(*p) for p in leg]
        limb(m, pts, [h * 0.085, h * 0.062, h * 0.046])
        ax, ay = leg[2]
        if ay > -0.1:
            m.poly([TL(ax - 0.03, ay - 0.012), TL(ax + 0.025, ay - 0.02), TL(ax + 0.08, ay + 0.03),
                    TL(ax + 0.075, ay + 0.045), TL(ax - 0.035, ay + 0.045)])
        else:
            m.ellipse(*TL(ax + 0.01, ay + 0.01), h * 0.04, h * 0.03)
    torso = [(-0.075, -0.47), (0.07, -0.47), (0.065, -0.6), (0.095, -0.73), (0.085, -0.815), (0.04, -0.852),
             (-0.05, -0.852), (-0.095, -0.815), (-0.09, -0.7), (-0.07, -0.6)]
    m.poly([T(*p) for p in torso])
    m.rect(*T(0.02, -0.56), *T(0.085, -0.5))
    for sx in (-0.065, 0.055):
        m.ellipse(*T(sx, -0.812), h * 0.042)
    if pack:
        m.poly([T(-0.165, -0.81), T(-0.085, -0.825), T(-0.08, -0.62), T(-0.155, -0.61)])
        m.ellipse(*T(-0.125, -0.835), h * 0.05, h * 0.026)
    limb(m, [T(0.0, -0.85), T(0.012, -0.885)], [h * 0.05, h * 0.045])
    hx, hy = T(0.02 + (0.02 if P["hold"] == "aim" else 0.0), -0.925)
    m.ellipse(hx, hy, h * 0.052, h * 0.06)
    if gear == "helmet":
        m.d.pieslice([m.P(hx - h * 0.072, hy - h * 0.085), m.P(hx + h * 0.068, hy + h * 0.045)], 180, 360, fill=255)
        m.line([(hx - f * h * 0.078, hy - h * 0.016), (hx + f * h * 0.075, hy - h * 0.02)], h * 0.016, caps=False)
    elif gear == "hood":
        m.poly([(hx - f * h * 0.07, hy + h * 0.075), (hx - f * h * 0.095, hy + h * 0.0),
                (hx - f * h * 0.06, hy - h * 0.07), (hx + f * h * 0.0, hy - h * 0.085),
                (hx + f * h * 0.055, hy - h * 0.05), (hx + f * h * 0.06, hy + h * 0.0),
                (hx + f * h * 0.02, hy + h * 0.07)])
    elif gear == "gasmask":
        m.ellipse(hx + f * h * 0.045, hy + h * 0.02, h * 0.035, h * 0.032)
        m.ellipse(hx + f * h * 0.075, hy + h * 0.045, h * 0.024, h * 0.022)
        m.line([(hx - f * h * 0.04, hy - h * 0.01), (hx - f * h * 0.07, hy + h * 0.1)], h * 0.015, caps=False)
    if weapon == "none":
        for sx, hx_ in ((-0.065, -0.075), (0.055, 0.09)):
            s_ = T(sx, -0.812)
            e_ = T(sx + 0.005, -0.66)
            limb(m, [s_, e_, T(hx_, -0.52)], [h * 0.055, h * 0.045, h * 0.035])
        return (hx, hy)
    hold = P["hold"]
    ln = 0.58 if weapon == "rifle" else 0.4
    if hold == "aim":
        a0 = T(-0.03, -0.80)
        ang = 0.0
    elif hold == "port":
        a0 = T(-0.06, -0.66)
        ang = -0.42
    else:
        a0 = T(-0.05, -0.72)
        ang = 0.42
    a1 = (a0[0] + f * math.cos(ang) * ln * h, a0[1] + math.sin(ang) * ln * h)
    G = rifle(m, a0, a1)
    ua, fa = 0.16 * h, 0.155 * h
    for s_, t_ in ((T(-0.065, -0.812), 0.37), (T(0.055, -0.812), 0.7 if weapon == "rifle" else 0.62)):
        hand = G(t_, 0.04)
        e_ = _ik(s_, hand, ua, fa)
        limb(m, [s_, e_, hand], [h * 0.056, h * 0.046, h * 0.036])
        m.ellipse(hand[0], hand[1], h * 0.026)
    return (hx, hy)


def mutant(m, x, base, h, facing=-1, kind="brute"):
    """A creature of the zone, facing -1 (left) or +1; returns the positions of its eyes."""
    f = facing

    def T(px, py):
        return (x + f * px * h, base + py * h)

    def spikes(pts, ln):
        for (sx, sy) in pts:
            sx, sy = T(sx, sy)
            m.poly([(sx - h * 0.022, sy + h * 0.02), (sx + f * h * 0.03, sy - ln * h), (sx + h * 0.022, sy + h * 0.02)])

    def claws(hand, n=3, ln=0.07):
        for k in range(n):
            a = math.radians(70 + (k - (n - 1) / 2) * 18)
            m.line([hand, (hand[0] - f * math.cos(a) * ln * h, hand[1] + math.sin(a) * ln * h)], h * 0.016)

    if kind == "brute":
        limb(m, [T(0.06, -0.42), T(0.14, -0.22), T(0.08, -0.03)], [h * 0.13, h * 0.09, h * 0.07])
        limb(m, [T(-0.06, -0.42), T(-0.13, -0.22), T(-0.10, -0.03)], [h * 0.13, h * 0.09, h * 0.07])
        for ax in (0.08, -0.10):
            m.poly([T(ax + 0.05, -0.05), T(ax - 0.09, -0.04), T(ax - 0.11, 0.0), T(ax + 0.06, 0.0)])
        m.poly([T(*p) for p in [(-0.08, -0.40), (0.08, -0.40), (0.15, -0.58), (0.14, -0.78), (0.05, -0.92),
                                (-0.10, -0.93), (-0.22, -0.84), (-0.20, -0.66), (-0.11, -0.52)]])
        limb(m, [T(0.02, -0.84), T(-0.06, -0.58), T(0.0, -0.27)], [h * 0.1, h * 0.08, h * 0.06])
        claws(T(0.0, -0.27))
        hx, hy = T(-0.27, -0.79)
        m.ellipse(hx, hy, h * 0.065, h * 0.058)
        m.poly([T(-0.30, -0.77), T(-0.36, -0.72), T(-0.26, -0.74)])
        limb(m, [T(-0.15, -0.82), T(-0.29, -0.58), T(-0.26, -0.25)], [h * 0.12, h * 0.095, h * 0.075])
        claws(T(-0.26, -0.25), ln=0.09)
        spikes([(-0.08, -0.93), (-0.01, -0.93), (0.06, -0.9), (0.11, -0.83), (0.14, -0.74)], 0.08)
        return [T(-0.305, -0.8), T(-0.275, -0.805)]
    if kind == "dog":
        m.ellipse(*T(-0.16, -0.6), h * 0.2, h * 0.18)
        m.poly([T(*p) for p in [(-0.2, -0.76), (0.1, -0.7), (0.3, -0.68), (0.36, -0.56), (0.22, -0.5), (0.0, -0.5),
                                (-0.2, -0.44)]])
        m.ellipse(*T(0.28, -0.6), h * 0.1, h * 0.1)
        limb(m, [T(-0.2, -0.5), T(-0.23, -0.28), T(-0.25, -0.03)], [h * 0.08, h * 0.05, h * 0.04])
        limb(m, [T(-0.11, -0.5), T(-0.09, -0.28), T(-0.13, -0.03)], [h * 0.08, h * 0.05, h * 0.04])
        limb(m, [T(0.28, -0.56), T(0.37, -0.36), T(0.3, -0.2), T(0.34, -0.03)], [h * 0.1, h * 0.06, h * 0.045, h * 0.04])
        limb(m, [T(0.21, -0.55), T(0.26, -0.35), T(0.19, -0.2), T(0.23, -0.03)], [h * 0.1, h * 0.06, h * 0.045, h * 0.04])
        m.line([T(0.36, -0.62), T(0.5, -0.7), T(0.58, -0.66)], h * 0.03)
        limb(m, [T(-0.3, -0.66), T(-0.42, -0.62)], [h * 0.13, h * 0.09])
        m.ellipse(*T(-0.46, -0.6), h * 0.08, h * 0.065)
        m.poly([T(-0.5, -0.645), T(-0.66, -0.6), T(-0.5, -0.575)])
        m.poly([T(-0.5, -0.56), T(-0.62, -0.5), T(-0.47, -0.535)])
        spikes([(-0.24, -0.77), (-0.14, -0.76), (-0.04, -0.73), (0.06, -0.71), (0.16, -0.7)], 0.08)
        return [T(-0.49, -0.625)]
    # "stalker": an upright, gaunt, long-armed creature with its head thrust forward
    limb(m, [T(0.03, -0.5), T(0.07, -0.26), T(0.02, -0.03)], [h * 0.065, h * 0.05, h * 0.035])
    limb(m, [T(-0.04, -0.5), T(-0.1, -0.27), T(-0.07, -0.03)], [h * 0.065, h * 0.05, h * 0.035])
    m.poly([T(-0.07, -0.48), T(0.06, -0.48), T(0.08, -0.66), T(0.04, -0.84), T(-0.1, -0.86), T(-0.12, -0.7)])
    limb(m, [T(-0.06, -0.84), T(-0.13, -0.88)], [h * 0.05, h * 0.04])
    hx, hy = T(-0.16, -0.89)
    m.ellipse(hx, hy, h * 0.05, h * 0.055)
    limb(m, [T(-0.08, -0.82), T(-0.2, -0.62), T(-0.26, -0.33)], [h * 0.05, h * 0.04, h * 0.03])
    claws(T(-0.26, -0.33), ln=0.07)
    limb(m, [T(0.04, -0.8), T(0.1, -0.58), T(0.06, -0.34)], [h * 0.05, h * 0.04, h * 0.03])
    claws(T(0.06, -0.34), ln=0.06)
    return [T(-0.185, -0.9), T(-0.15, -0.9)]


def vehicle(m, x, base, L, kind="truck", facing=1, tilt=0.0, lights=None):
    f = facing
    cx = x + L / 2
    polys, circles, holes, lines = [], [], [], []

    def T(px, py):
        return (x + (px if f > 0 else 1 - px) * L, base + py * L)

    def wheel(px, r):
        circles.append((T(px, -r), r * L))

    if kind == "truck":
        polys.append([T(0.0, -0.2), T(0.0, -0.40), T(0.03, -0.46), T(0.36, -0.47), T(0.69, -0.46), T(0.70, -0.2)])
        polys.append([T(0.71, -0.16), T(0.72, -0.49), T(0.84, -0.49), T(0.88, -0.37), T(0.99, -0.34), T(1.0, -0.16)])
        holes.append([T(0.75, -0.46), T(0.83, -0.46), T(0.86, -0.37), T(0.75, -0.37)])
        polys.append([T(0.02, -0.2), T(0.98, -0.2), T(0.98, -0.12), T(0.02, -0.12)])
        for k in range(6):
            # the canvas sags between its hoops
            circles.append((T(0.06 + k * 0.12, -0.455), 0.02 * L))
        lines.append(([T(0.735, -0.49), T(0.73, -0.75)], 0.006 * L))
        lines.append(([T(0.715, -0.2), T(0.715, -0.53)], 0.02 * L))
        circles.append((T(0.705, -0.3), 0.07 * L))
        for px in (0.17, 0.31, 0.83):
            wheel(px, 0.095)
        if lights is not None:
            lights.append(T(0.995, -0.27))
    elif kind == "apc":
        polys.append([T(0.0, -0.13), T(0.03, -0.32), T(0.70, -0.35), T(0.93, -0.27), T(1.0, -0.15), T(0.92, -0.07),
                      T(0.06, -0.07)])
        polys.append([T(0.38, -0.34), T(0.42, -0.43), T(0.58, -0.43), T(0.62, -0.34)])
        lines.append(([T(0.55, -0.40), T(0.98, -0.43)], 0.018 * L))
        lines.append(([T(0.12, -0.33), T(0.08, -0.72)], 0.006 * L))
        lines.append(([T(0.2, -0.33), T(0.17, -0.6)], 0.005 * L))
        for px, hh in ((0.24, 0.11), (0.31, 0.12), (0.72, 0.1)):
            # troopers riding on top
            circles.append((T(px, -0.33 - hh), 0.022 * L))
            polys.append([T(px - 0.025, -0.33), T(px - 0.02, -0.33 - hh + 0.02), T(px + 0.022, -0.33 - hh + 0.02),
                          T(px + 0.03, -0.33)])
        for px in (0.15, 0.38, 0.62, 0.85):
            wheel(px, 0.085)
        if lights is not None:
            lights.append(T(0.97, -0.2))
    elif kind == "tank":
        polys.append([T(0.04, -0.05), T(0.0, -0.16), T(0.06, -0.22), T(0.94, -0.22), T(1.0, -0.16), T(0.96, -0.05),
                      T(0.9, 0.0), T(0.1, 0.0)])
        polys.append([T(0.0, -0.22), T(0.08, -0.31), T(0.86, -0.31), T(1.02, -0.23)])
        polys.append([T(0.28, -0.31), T(0.33, -0.42), T(0.60, -0.44), T(0.70, -0.36), T(0.68, -0.31)])
        lines.append(([T(0.62, -0.385), T(1.38, -0.40)], 0.03 * L))
        lines.append(([T(0.45, -0.44), T(0.45, -0.5)], 0.012 * L))
        circles.append((T(0.4, -0.48), 0.025 * L))
        polys.append([T(0.37, -0.43), T(0.37, -0.47), T(0.43, -0.47), T(0.43, -0.43)])
        lines.append(([T(0.32, -0.42), T(0.28, -0.85)], 0.006 * L))
        for k in range(6):
            holes.append(("c", T(0.14 + k * 0.144, -0.09), 0.045 * L))
    elif kind == "car":
        polys.append([T(0.0, -0.12), T(0.01, -0.27), T(0.22, -0.30), T(0.33, -0.47), T(0.68, -0.47), T(0.80, -0.30),
                      T(0.98, -0.27), T(1.0, -0.12), T(0.9, -0.08), T(0.1, -0.08)])
        holes.append([T(0.36, -0.44), T(0.49, -0.44), T(0.49, -0.31), T(0.27, -0.31)])
        holes.append([T(0.52, -0.44), T(0.66, -0.44), T(0.76, -0.31), T(0.52, -0.31)])
        wheel(0.2, 0.09)
        wheel(0.8, 0.09)
    elif kind == "bus":
        polys.append([T(0.0, -0.06), T(0.0, -0.36), T(0.02, -0.40), T(0.96, -0.40), T(1.0, -0.34), T(1.0, -0.06)])
        for k in range(8):
            holes.append([T(0.04 + k * 0.11, -0.35), T(0.12 + k * 0.11, -0.35), T(0.12 + k * 0.11, -0.24),
                          T(0.04 + k * 0.11, -0.24)])
        wheel(0.16, 0.07)
        wheel(0.8, 0.07)
    elif kind == "heli":
        polys.append([T(0.05, -0.02), T(0.12, -0.12), T(0.3, -0.15), T(0.52, -0.14), T(0.62, -0.07), T(0.98, -0.09),
                      T(1.0, -0.17), T(1.04, -0.17), T(1.02, -0.03), T(0.62, -0.01), T(0.5, 0.03), T(0.15, 0.04)])
        lines.append(([T(0.35, -0.15), T(0.35, -0.19)], 0.02 * L))
        lines.append(([T(-0.25, -0.195), T(0.95, -0.185)], 0.008 * L))
        lines.append(([T(0.2, 0.04), T(0.2, 0.07), T(0.5, 0.07)], 0.008 * L))
        circles.append((T(1.02, -0.1), 0.06 * L))
    if tilt:
        polys = [rot(p, cx, base, tilt) for p in polys]
        circles = [(rot([c], cx, base, tilt)[0], r) for c, r in circles]
        holes = [h if h[0] == "c" else rot(h, cx, base, tilt) for h in holes]
        lines = [(rot(p, cx, base, tilt), w) for p, w in lines]
    for p in polys:
        m.poly(p)
    for (c, r) in circles:
        m.ellipse(c[0], c[1], r, r * (0.85 if kind == "car" else 1.0))
    for p, w in lines:
        m.line(p, w, caps=False)
    for hh in holes:
        if hh[0] == "c":
            m.ellipse(hh[1][0], hh[1][1], hh[2], v=0)
        else:
            m.poly(hh, v=0)


def watchtower(m, x, base, h):
    wd = max(0.8, h * 0.018)
    lattice(m, x - h * 0.24, x + h * 0.24, x - h * 0.15, x + h * 0.15, base, base - h * 0.62, 4, wd)
    m.rect(x - h * 0.22, base - h * 0.66, x + h * 0.22, base - h * 0.62)
    m.rect(x - h * 0.19, base - h * 0.84, x + h * 0.19, base - h * 0.66)
    m.rect(x - h * 0.16, base - h * 0.81, x + h * 0.16, base - h * 0.74, v=0)
    for k in (-0.06, 0.06):
        m.rect(x + h * k - wd * 0.5, base - h * 0.81, x + h * k + wd * 0.5, base - h * 0.74)
    m.poly([(x - h * 0.27, base - h * 0.83), (x, base - h * 0.96), (x + h * 0.27, base - h * 0.83)])
    m.line([(x, base - h * 0.96), (x, base - h * 1.08)], wd * 0.8, caps=False)
    m.line([(x + h * 0.18, base - h * 0.7), (x + h * 0.25, base - h * 0.76)], wd * 1.4, caps=False)
    m.ellipse(x + h * 0.26, base - h * 0.77, h * 0.03)
    return (x + h * 0.27, base - h * 0.77)


def palisade(m, rng, x0, x1, base, h):
    x = x0
    while x < x1:
        w = rng.uniform(6, 14)
        hh = h * rng.uniform(0.8, 1.1)
        m.poly([(x, base), (x, base - hh), (x + w * 0.5, base - hh - rng.uniform(6, 13)), (x + w, base - hh * 0.97),
                (x + w, base)])
        x += w - 0.5
    m.line([(x0, base - h * 0.35), (x1, base - h * 0.35)], 2.0, caps=False)
    m.line([(x0, base - h * 0.75), (x1, base - h * 0.75)], 2.0, caps=False)


def barbed_wire(m, x0, x1, base, r):
    x = x0
    while x < x1:
        m.d.arc([m.P(x - r, base - 2 * r), m.P(x + r, base)], 0, 360, fill=255, width=max(1, int(0.9 * m.ss)))
        x += r * 0.55


def hedgehog(m, x, base, s):
    for a, b in (((x - s, base), (x + s * 0.6, base - s * 1.5)), ((x + s, base), (x - s * 0.6, base - s * 1.5)),
                 ((x - s * 0.2, base + s * 0.1), (x + s * 0.2, base - s * 1.6))):
        m.line([a, b], s * 0.16, caps=False)


def sandbags(m, x0, x1, base, rows, bh):
    for r in range(rows):
        y = base - r * bh * 0.85
        off = (r % 2) * bh
        x = x0 + off * 0.5 + r * bh * 0.4
        while x < x1 - r * bh * 0.4:
            m.ellipse(x + bh, y - bh * 0.5, bh * 1.05, bh * 0.55)
            x += bh * 1.9


def tank_storage(m, x, base, w, h):
    m.rect(x, base - h, x + w, base)
    m.ellipse(x + w / 2, base - h, w / 2, w * 0.12)
    m.line([(x + w * 0.9, base), (x + w * 0.95, base - h)], 0.8, caps=False)


def cooling_tower(m, x, base, h, top_frac=1.0):
    ys = np.linspace(0, 1, 30)
    waist = 0.72
    half = []
    for t in ys:
        hw = 0.26 * h * math.sqrt(1 + ((t - waist) / 0.42) ** 2) * 0.9
        half.append((hw, base - t * h * top_frac))
    left = [(x - hw, y) for hw, y in half]
    right = [(x + hw, y) for hw, y in reversed(half)]
    m.poly(left + right)
    return (x, base - h * top_frac), half[-1][0]


def chimney(m, x, base, h, w):
    m.poly([(x - w, base), (x - w * 0.65, base - h), (x + w * 0.65, base - h), (x + w, base)])
    for k in (0.35, 0.7, 0.93):
        y = base - h * k
        ww = w * (1 - 0.35 * k) + 1
        m.rect(x - ww, y - 1, x + ww, y + 1)
    return (x, base - h)


# --------------------------------------------------------------------------
# light, atmosphere and finishing
# --------------------------------------------------------------------------

def cloud_layer(rng, w, h, cx, cy, cover, soft, y_lo, y_hi, sun=None):
    n = fbm(rng, w, h, cx, cy, octaves=6)
    yy = np.linspace(0, 1, h, dtype=np.float32)[:, None]
    band = smoothstep(y_lo - 0.15, y_lo, yy) * (1 - smoothstep(y_hi, y_hi + 0.2, yy))
    dens = smoothstep(cover, cover + soft, n) * band
    lit = None
    if sun is not None:
        # sun is the direction towards the light: edges facing it catch the light
        dx, dy = sun
        lit = np.clip((n - shift(n, -int(dx), -int(dy))) * 8 + 0.5, 0, 1)
    return dens, lit


def fog(rng, w, h, y0, y1, cx=220, cy=18, strength=1.0, lo=0.35):
    n = fbm(rng, w, h, cx, cy, octaves=5)
    yy = np.arange(h, dtype=np.float32)[:, None]
    band = smoothstep(y0 - 30, y0, yy) * (1 - smoothstep(y1, y1 + 40, yy))
    return np.clip((smoothstep(lo, 0.8, n) * 0.7 + 0.3) * band * strength, 0, 1)


def beam(w, h, x0, y0, ang, spread, length, rng=None, soft=6.0):
    """A light cone from (x0, y0) along ang (radians, 0 = right, up = negative y)."""
    m = Mask(w, h, ss=1)
    a1, a2 = ang - spread, ang + spread
    pts = [(x0, y0), (x0 + math.cos(a1) * length, y0 + math.sin(a1) * length),
           (x0 + math.cos(a2) * length, y0 + math.sin(a2) * length)]
    m.poly(pts)
    a = m.arr()
    y, x = np.mgrid[0:h, 0:w].astype(np.float32)
    d = np.sqrt((x - x0) ** 2 + (y - y0) ** 2)
    fall = np.exp(-d / (length * 0.45))
    out = blur(a, soft) * fall
    if rng is not None:
        out *= 0.65 + 0.7 * fbm(rng, w, h, 90, 40, octaves=4)
    return out


def stars(rng, w, h, n, y_max):
    a = np.zeros((h, w), np.float32)
    xs = rng.integers(0, w, n)
    ys = (rng.random(n) ** 1.6 * y_max).astype(int)
    a[ys, xs] = rng.random(n).astype(np.float32) ** 3
    return blur(a, 0.6) * 2.5


def sparks(rng, w, h, n, cx, cy, rx, ry, size=1.0):
    a = np.zeros((h, w), np.float32)
    xs = np.clip((cx + rng.normal(0, rx, n)).astype(int), 0, w - 1)
    ys = np.clip((cy + rng.normal(0, ry, n)).astype(int), 0, h - 1)
    a[ys, xs] = rng.random(n).astype(np.float32) * 0.8 + 0.2
    return blur(a, 0.7 * size) * 3.0 + blur(a, 3 * size) * 0.8


def fire(rng, w, h, x, base, size, tongues=6):
    """Flames of several licking tongues bent by noise; returns flame, hot core and glow."""
    x0, x1 = int(max(0, x - size * 2.5)), int(min(w, x + size * 2.5))
    y0, y1 = int(max(0, base - size * 3.6)), int(min(h, base + size * 0.3))
    flame = np.zeros((h, w), np.float32)
    core = np.zeros((h, w), np.float32)
    if x1 > x0 and y1 > y0:
        bw, bh = x1 - x0, y1 - y0
        Y, X = np.mgrid[y0:y1, x0:x1].astype(np.float32)
        n = fbm(rng, bw, bh, max(2.0, size * 0.5), max(2.0, size * 0.35), octaves=4)
        acc = np.zeros((bh, bw), np.float32)
        for k in range(tongues):
            ox = rng.uniform(-0.75, 0.75) * size
            th = size * rng.uniform(1.2, 3.0) * (1 - 0.45 * abs(ox) / size)
            tw = size * rng.uniform(0.28, 0.45)
            dy = (base - Y) / th
            bend = (n - 0.5) * size * 1.2 * np.clip(dy, 0, 1)
            dx = (X - (x + ox) - bend) / tw
            prof = np.clip(1 - dy, 0, 1) ** 0.9 * np.clip(dy + 0.25, 0, 1) ** 0.35
            v = np.clip(1 - (dx / np.maximum(prof, 1e-3)) ** 2, 0, 1) * (dy > -0.05) * (dy < 1)
            acc = np.maximum(acc, v * np.clip(1 - dy, 0, 1) ** 0.4)
        flame[y0:y1, x0:x1] = smoothstep(0.08, 0.4, acc * (0.55 + 0.9 * n))
        core[y0:y1, x0:x1] = smoothstep(0.45, 0.85, acc * (0.5 + 0.9 * n))
    glow = radial(w, h, x, base - size * 0.7, size * 4, size * 3)
    return flame, core, glow


def smoke(rng, w, h, x, y, wind, rise, width, n=26):
    m = Mask(w, h, ss=1)
    for i in range(n):
        t = i / (n - 1)
        px = x + wind * t * t * 1.0 + rng.normal(0, width * 0.15) * t
        py = y - rise * t
        r = width * (0.35 + 1.8 * t)
        m.ellipse(px, py, r, r * 0.8, v=int(200 * (1 - t * 0.6)))
    a = blur(m.arr(), width * 0.6)
    tex = fbm(rng, w, h, width * 2.0, width * 1.5, octaves=5)
    return np.clip(a * (0.35 + tex * 1.1), 0, 1)


def rim(a, dx, dy, sigma=1.0):
    """Thin light on the edges of a silhouette that face a light source."""
    return blur(np.clip(a - shift(a, int(dx), int(dy)), 0, 1), sigma)


def glow_pass(img, threshold=0.75, sigma=10, k=0.5):
    lum = img.mean(axis=2)
    bright = np.clip((lum - threshold) / (1 - threshold), 0, 1)[..., None] * img
    img += blur(bright, sigma) * k + blur(bright, sigma * 3) * k * 0.6


def grade(img, sat=1.0, contrast=0.0, shadows=(0, 0, 0), highlights=(0, 0, 0), gamma=1.0, lift=0.0):
    img[:] = np.clip(img, 0, None)
    img[:] = img / (1 + np.clip(img - 1, 0, None) * 0.6)   # soft shoulder for additive light
    img[:] = np.clip(img, 0, 1)
    lum = (img @ np.array([0.2126, 0.7152, 0.0722], np.float32))[..., None]
    img[:] = lum + (img - lum) * sat
    img[:] = np.clip(img, 0, 1)
    if contrast:
        img[:] = mix(img, img * img * (3 - 2 * img), contrast)
    if gamma != 1.0:
        img[:] = img ** (1.0 / gamma)
    lum = (img @ np.array([0.2126, 0.7152, 0.0722], np.float32))[..., None]
    img += np.asarray(shadows, np.float32) * (1 - lum) ** 2 + np.asarray(highlights, np.float32) * lum ** 2
    img[:] = lift + img * (1 - lift)


def finish(img, rng, vignette=0.45, grain=0.022, edge=True, **grading):
    h, w = img.shape[:2]
    grade(img, **grading)
    y, x = np.mgrid[0:h, 0:w].astype(np.float32)
    r = np.sqrt(((x - w / 2) / (w * 0.62)) ** 2 + ((y - h * 0.45) / (h * 0.75)) ** 2)
    img *= (1 - vignette * smoothstep(0.45, 1.25, r))[..., None]
    if edge:
        # The screen around the picture is black; the picture melts into it.
        fade = smoothstep(0, 90, x) * smoothstep(0, 90, w - 1 - x) * smoothstep(0, 70, h - 1 - y) * \
               (0.55 + 0.45 * smoothstep(0, 30, y))
        img *= fade[..., None]
    img[:] = np.clip(img, 0, 1)
    lum = img.mean(axis=2)
    g = blur(rng.normal(0, 1, (h, w)).astype(np.float32), 0.55) * 1.6
    img += (g * grain * (0.35 + 2.6 * lum * (1 - lum)))[..., None]
    return np.clip(img, 0, 1)


def to_image(img):
    return Image.fromarray((np.clip(img, 0, 1) * 255 + 0.5).astype(np.uint8), "RGB")



# --------------------------------------------------------------------------
# the wordmark
# --------------------------------------------------------------------------

def _over(dst, rgb, a):
    """Premultiplied 'over' of a colour layer with coverage a onto dst (h, w, 4)."""
    a = np.clip(a, 0, 1)[..., None]
    dst[..., :3] = rgb * a + dst[..., :3] * (1 - a)
    dst[..., 3:] = a + dst[..., 3:] * (1 - a)


def _interp_stops(t, stops):
    out = np.empty(t.shape + (3,), np.float32)
    for c in range(3):
        out[..., c] = np.interp(t, [p for p, _ in stops], [v[c] for _, v in stops])
    return out


STEEL = [(0.0, col("#f6f4ee")), (0.2, col("#cfd2d3")), (0.47, col("#8b9195")), (0.5, col("#3b4044")),
         (0.58, col("#5d6368")), (0.86, col("#a3a7a9")), (1.0, col("#ddd5c4"))]
EMBER = [(0.0, col("#ffe6a8")), (0.2, col("#ffb444")), (0.47, col("#e3711f")), (0.5, col("#7a2c0b")),
         (0.58, col("#a4441a")), (0.86, col("#e27b2b")), (1.0, col("#ffc57a"))]


def wordmark(scale=1.0, seed=7):
    """'VORNZONE' in Open Sans Extrabold: brushed steel and hot rust, dark outline, ember glow.

    Returns premultiplied RGBA (float, h × w × 4) at 1× with the cap height about 88 × scale
    units and the centre of the caps in the middle of the array."""
    rng = np.random.default_rng(seed)
    k = 2
    size = int(round(122 * scale * k))
    font = ImageFont.truetype(os.path.join(FONT_DIR, "OpenSans-ExtraBold.ttf"), size)
    text = "VORNZONE"
    track = size * 0.035
    adv = [font.getlength(c) for c in text]
    cap_top, cap_bot = font.getbbox("V")[1], font.getbbox("V")[3]
    cap_h = cap_bot - cap_top
    total = sum(adv) + track * (len(text) - 1)
    pad = int(60 * scale * k)
    pad_x = int(230 * scale * k)     # room for the rails and their glow
    wd = int(total + 2 * pad_x) // (2 * k) * (2 * k)
    ht = int(cap_h + 2 * pad) // (2 * k) * (2 * k)
    x0 = (wd - total) / 2
    y0 = (ht - cap_h) / 2 - cap_top
    sw1, sw2 = max(1, int(2.5 * scale * k)), max(2, int(7 * scale * k))

    def text_mask(stroke, part=None):
        im = Image.new("L", (wd, ht), 0)
        d = ImageDraw.Draw(im)
        x = x0
        for i, c in enumerate(text):
            if part is None or (part == 0) == (i < 4):
                d.text((x, y0), c, font=font, fill=255, stroke_width=stroke, stroke_fill=255)
            x += adv[i] + track
        return np.asarray(im, np.float32) / 255.0

    f = text_mask(0)
    o1 = text_mask(sw1)
    o2 = text_mask(sw2)
    o1_zone = text_mask(sw1, part=1)
    split = x0 + sum(adv[:4]) + track * 3.5

    # decorative rails either side of the word, at the middle of the caps
    rails = Image.new("L", (wd, ht), 0)
    rd = ImageDraw.Draw(rails)
    ym = ht / 2
    for side in (-1, 1):
        inner = (x0 - 26 * scale * k) if side < 0 else (x0 + total + 26 * scale * k)
        outer = inner + side * 150 * scale * k
        th = 3.2 * scale * k
        rd.polygon([(inner, ym - th), (outer, ym - th * 0.3), (outer, ym + th * 0.3), (inner, ym + th)], fill=255)
        dm = 9 * scale * k
        cx = inner - side * dm * 0.2
        rd.polygon([(cx - dm, ym), (cx, ym - dm), (cx + dm, ym), (cx, ym + dm)], fill=255)
    rail = np.asarray(rails, np.float32) / 255.0
    xs = np.arange(wd, dtype=np.float32)[None, :]
    rail_fade = 1 - smoothstep(0, 150 * scale * k, np.abs(xs - wd / 2) - total / 2 - 26 * scale * k)
    rail = rail * rail_fade
    rail_o = np.clip(blur(rail, 2.2 * scale * k) * 3.0, 0, 1) * rail_fade

    yy = np.arange(ht, dtype=np.float32)[:, None]
    t = np.clip((yy - (ht - cap_h) / 2) / cap_h, 0, 1) * np.ones((1, wd), np.float32)
    steel = _interp_stops(t, STEEL)
    ember = _interp_stops(t, EMBER)
    is_zone = (xs > split).astype(np.float32)[..., None] * np.ones((ht, 1, 1), np.float32)
    fill = mix(steel, ember, is_zone)
    brushed = noise(rng, wd, ht, 80 * k, 1.2 * k) - 0.5
    fill *= (1 + brushed[..., None] * 0.22)
    rust = smoothstep(0.58, 0.74, fbm(rng, wd, ht, 26 * k, 20 * k, octaves=5)) * (0.35 + 0.65 * t)
    fill = mix(fill, mix(col("#5a2a12"), col("#b45a22"), fbm(rng, wd, ht, 6 * k, 6 * k, 3)[..., None]),
               (rust * (1 - is_zone[..., 0] * 0.6))[..., None] * 0.8)
    # edges wear darker, top edges catch light, bottom edges fall into shade
    inner_edge = np.clip((1 - blur(f, 3 * k)) * 2.2, 0, 1) * f
    fill *= (1 - 0.45 * inner_edge)[..., None]
    bev_hi = blur(np.clip(f - shift(f, 0, 3 * k), 0, 1), 0.8 * k)
    bev_lo = blur(np.clip(f - shift(f, 0, -3 * k), 0, 1), 0.8 * k)
    fill += bev_hi[..., None] * 0.55
    fill *= (1 - 0.5 * bev_lo)[..., None]
    sc = Mask(wd, ht, ss=1)
    for _ in range(int(40 * scale)):
        sx, sy = rng.uniform(0, wd), rng.uniform(0, ht)
        ln = rng.uniform(10, 60) * k * scale
        a = rng.uniform(-0.5, 0.5) + (math.pi if rng.random() < 0.5 else 0)
        sc.line([(sx, sy), (sx + math.cos(a) * ln, sy + math.sin(a) * ln)], 1.0, caps=False)
    fill += (sc.arr() * 0.35)[..., None]
    fill = np.clip(fill, 0, 1)

    rim_c = mix(_interp_stops(t, [(0, col("#e9e7e0")), (0.5, col("#7a7f83")), (1, col("#3a3c3e"))]),
                _interp_stops(t, [(0, col("#ffd08a")), (0.5, col("#a2441a")), (1, col("#4a1a08"))]), is_zone)

    out = np.zeros((ht, wd, 4), np.float32)
    o_all = np.maximum(o2, rail_o)
    glow = blur(o_all, 11 * scale * k)
    _over(out, col("#ff6a1a"), np.clip(glow * 1.0, 0, 0.7))
    _over(out, col("#ffb060"), np.clip(blur(o_all, 5 * scale * k) * 0.5, 0, 0.4))
    _over(out, col("#000000"), np.clip(blur(shift(o_all, 0, int(5 * scale * k)), 4 * scale * k) * 0.9, 0, 0.9))
    _over(out, col("#120c09"), o_all)
    _over(out, rim_c, o1)
    _over(out, col("#4a1f0c"), o1_zone * 0.25)
    _over(out, mix(rim_c, col("#ffb060"), 0.3), rail)
    _over(out, fill, f)
    # back to 1×: average premultiplied values
    return downsample(out, k)


def logo_image():
    """logo.png: the wordmark on a transparent strip as wide as the loading-screen picture; the
    strip's left edge sits on the picture's left edge, its caps centred over the progress bar."""
    wm = wordmark(1.0)
    h, w = wm.shape[:2]
    out = np.zeros((LOGO_H, LOGO_W, 4), np.float32)
    cx, cy = 250 + 747 / 2.0, 80
    ox, oy = int(round(cx - w / 2)), int(round(cy - h / 2))
    sx0, sy0 = max(0, -ox), max(0, -oy)
    dx0, dy0 = max(0, ox), max(0, oy)
    ww = min(w - sx0, LOGO_W - dx0)
    hh = min(h - sy0, LOGO_H - dy0)
    out[dy0:dy0 + hh, dx0:dx0 + ww] = wm[sy0:sy0 + hh, sx0:sx0 + ww]
    # the glow must die out before the strip ends, or its edge shows as a box
    yy = np.arange(LOGO_H, dtype=np.float32)[:, None, None]
    out *= smoothstep(0, 14, yy) * smoothstep(0, 14, LOGO_H - 1 - yy)
    return premul_to_image(out)


# --------------------------------------------------------------------------
# the tick box
# --------------------------------------------------------------------------

def _rounded_box_sdf(size, inset, radius):
    """Signed distance (pixels, negative inside) to a rounded square inset from the canvas edge."""
    c = (size - 1) / 2.0
    yy, xx = np.mgrid[0:size, 0:size].astype(np.float32)
    half = size / 2.0 - inset - radius
    qx = np.abs(xx - c) - half
    qy = np.abs(yy - c) - half
    outside = np.hypot(np.maximum(qx, 0), np.maximum(qy, 0))
    inside = np.minimum(np.maximum(qx, qy), 0)
    return outside + inside - radius


def _polyline_distance(size, points):
    yy, xx = np.mgrid[0:size, 0:size].astype(np.float32)
    d = np.full((size, size), 1e9, np.float32)
    for (ax, ay), (bx, by) in zip(points, points[1:]):
        px, py = xx - ax, yy - ay
        vx, vy = bx - ax, by - ay
        t = np.clip((px * vx + py * vy) / (vx * vx + vy * vy), 0, 1)
        d = np.minimum(d, np.hypot(px - t * vx, py - t * vy))
    return d


def _coverage(d):
    """Anti-aliased coverage of the region d < 0."""
    return np.clip(0.5 - d, 0, 1)


def check_box_image(ticked):
    """check_on.png / check_off.png: the tick box at twice its 15-unit design size. A white
    rim with a light bevel around a dark sunken well (empty) or a warm orange pad with a
    white tick (ticked), on a faint dark halo so it also reads on light backgrounds."""
    n = CHECK_SIZE
    out = np.zeros((n, n, 4), np.float32)
    yy = np.mgrid[0:n, 0:n][0].astype(np.float32) / (n - 1)
    shade = yy[..., None]
    box = _rounded_box_sdf(n, 1.5, 5.0)
    # halo just outside the rim
    _over(out, col("000000"), _coverage(box - 1.2) * (1 - _coverage(box)) * 0.45)
    well = box + 2.3
    if ticked:
        fill = mix(col("ffb845"), col("d2581a"), shade)
        _over(out, fill, _coverage(well))
        # gloss over the upper half of the pad
        gloss = smoothstep(0.62, 0.18, yy) * 0.22
        _over(out, col("ffffff"), _coverage(well + 1.0) * gloss)
        tick = [(8.0, 15.2), (12.9, 20.2), (22.2, 9.6)]
        shadow = _polyline_distance(n, [(x, y + 1.3) for x, y in tick]) - 2.2
        _over(out, col("5a1e04"), _coverage(shadow) * _coverage(well) * 0.55)
        _over(out, col("ffffff"), _coverage(_polyline_distance(n, tick) - 2.1))
    else:
        fill = mix(col("0c0c0c"), col("262626"), shade)
        _over(out, fill, _coverage(well) * 0.92)
        # inner shadow under the top of the rim: the well looks pressed in
        depth = smoothstep(0.45, 0.1, yy) * 0.5
        _over(out, col("000000"), _coverage(well) * (1 - _coverage(well + 2.5)) * depth)
    rim = mix(col("ffffff"), col("cfd3d6"), shade)
    _over(out, rim, _coverage(box) * (1 - _coverage(well)))
    return premul_to_image(out)


def premul_to_image(p):
    a = p[..., 3:]
    rgb = np.where(a > 1e-4, p[..., :3] / np.maximum(a, 1e-4), 0)
    rgba = np.concatenate([np.clip(rgb, 0, 1), np.clip(a, 0, 1)], axis=-1)
    return Image.fromarray((rgba * 255 + 0.5).astype(np.uint8), "RGBA")


def composite_premul(img, p, x, y):
    """Lays premultiplied RGBA p over the float RGB img with its top-left at (x, y)."""
    h, w = p.shape[:2]
    H_, W_ = img.shape[:2]
    sx0, sy0 = max(0, -x), max(0, -y)
    dx0, dy0 = max(0, x), max(0, y)
    ww, hh = min(w - sx0, W_ - dx0), min(h - sy0, H_ - dy0)
    if ww <= 0 or hh <= 0:
        return
    src = p[sy0:sy0 + hh, sx0:sx0 + ww]
    dst = img[dy0:dy0 + hh, dx0:dx0 + ww]
    dst[:] = src[..., :3] + dst * (1 - src[..., 3:])


# --------------------------------------------------------------------------
# the sign-in screens: account icon, social button, Play button face,
# factions and avatars. All drawn at twice their design size (UI) and shown
# at half scale, like the tick box, so they stay sharp on phones that scale
# the interface up to 2.
# --------------------------------------------------------------------------

UI = 2
GPLUS = 44                              # design units
SOCIAL_W, SOCIAL_H = 176, 44
PLAY_TILE_W, PLAY_TILE_H = 64, 66
FRACTION_W, FRACTION_H = 172, 240
AVATAR = 76


def _grid(w, h):
    yy, xx = np.mgrid[0:h, 0:w].astype(np.float32)
    return xx + 0.5, yy + 0.5


def _rrect_sdf(w, h, x0, y0, x1, y1, r):
    """Signed distance (pixels, negative inside) to a rounded rectangle."""
    xx, yy = _grid(w, h)
    cx, cy = (x0 + x1) / 2.0, (y0 + y1) / 2.0
    qx = np.abs(xx - cx) - ((x1 - x0) / 2.0 - r)
    qy = np.abs(yy - cy) - ((y1 - y0) / 2.0 - r)
    return np.hypot(np.maximum(qx, 0), np.maximum(qy, 0)) + np.minimum(np.maximum(qx, qy), 0) - r


def _circle_sdf(w, h, cx, cy, r):
    xx, yy = _grid(w, h)
    return np.hypot(xx - cx, yy - cy) - r


def _drawn(w, h, draw, k=4):
    """Coverage of whatever draw(d, S) paints (S scales design pixels to the k-times canvas)."""
    im = Image.new("L", (w * k, h * k), 0)
    d = ImageDraw.Draw(im)
    draw(d, lambda *v: [c * k for c in v] if len(v) > 1 else v[0] * k)
    return np.asarray(im.reduce(k), np.float32) / 255.0


def _glyphs(w, h, text, font_file, size, cx, cy, k=4):
    """Coverage of text whose ink box is centred on (cx, cy)."""
    font = ImageFont.truetype(os.path.join(FONT_DIR, font_file), int(size * k))

    def draw(d, S):
        l, t, r, b = d.textbbox((0, 0), text, font=font)
        d.text((cx * k - (l + r) / 2.0, cy * k - (t + b) / 2.0), text, font=font, fill=255)
    return _drawn(w, h, draw, k)


def _badge(out, sdf, top, bottom, t):
    """A glossy, slightly domed badge: dark halo, gradient body, light top rim, dark bottom rim."""
    _over(out, col("000000"), _coverage(sdf - 3.0) * (1 - _coverage(sdf)) * 0.45)
    _over(out, mix(col(top), col(bottom), t[..., None]), _coverage(sdf))
    edge = _coverage(sdf) * (1 - _coverage(sdf + 2.2))
    _over(out, col("ffffff"), edge * smoothstep(0.55, 0.0, t) * 0.45)
    _over(out, mix(col(bottom), col("000000"), 0.45), edge * smoothstep(0.45, 1.0, t) * 0.8)
    _over(out, col("ffffff"), _coverage(sdf + 3.0) * smoothstep(0.52, 0.08, t) * 0.16)


def _ink(out, cover, shadow_rgb, dy=2.0):
    """A white sign with a soft shadow under it."""
    sh = blur(shift(cover, 0, int(dy)), 1.2)
    _over(out, col(shadow_rgb), sh * 0.55)
    _over(out, col("ffffff"), cover)


def google_plus_image():
    """google_plus.png: the account network's icon, a red rounded tile with a white g+."""
    n = GPLUS * UI
    out = np.zeros((n, n, 4), np.float32)
    _, yy = _grid(n, n)
    t = yy / n
    box = _rrect_sdf(n, n, 4, 4, n - 4, n - 4, 17)
    _badge(out, box, "f4654b", "c02a18", t)
    _ink(out, _glyphs(n, n, "g+", "OpenSans-Bold.ttf", 50, n / 2 + 1, n / 2 + 2), "7a1508")
    return premul_to_image(out)


def _globe(d, S, cx, cy, r, wd):
    d.ellipse(S(cx - r, cy - r, cx + r, cy + r), outline=255, width=int(S(wd)))
    d.ellipse(S(cx - r * 0.45, cy - r, cx + r * 0.45, cy + r), outline=255, width=int(S(wd * 0.85)))
    d.line(S(cx, cy - r, cx, cy + r), fill=255, width=int(S(wd * 0.85)))
    d.line(S(cx - r, cy, cx + r, cy), fill=255, width=int(S(wd * 0.85)))
    for f in (-0.52, 0.52):
        half = r * math.sqrt(1 - f * f)
        d.line(S(cx - half, cy + f * r, cx + half, cy + f * r), fill=255, width=int(S(wd * 0.7)))


def _chat(d, S, cx, cy, r):
    d.rounded_rectangle(S(cx - r, cy - r * 0.72, cx + r, cy + r * 0.5), radius=S(r * 0.42), fill=255)
    d.polygon([tuple(S(cx - r * 0.45, cy + r * 0.3)), tuple(S(cx - r * 0.62, cy + r * 0.95)),
               tuple(S(cx - r * 0.02, cy + r * 0.42))], fill=255)
    for dx in (-0.5, 0.0, 0.5):
        q = r * 0.16
        d.ellipse(S(cx + dx * r - q, cy - r * 0.11 - q, cx + dx * r + q, cy - r * 0.11 + q), fill=0)


def _person(d, S, cx, cy, r):
    hr = r * 0.36
    d.ellipse(S(cx - hr, cy - r * 0.78, cx + hr, cy - r * 0.78 + 2 * hr), fill=255)
    d.pieslice(S(cx - r * 0.82, cy + r * 0.05, cx + r * 0.82, cy + r * 1.55), 180, 360, fill=255)


def social_networks_image():
    """social_networks.png: four round badges (web, mail, chat, profile), the other ways in."""
    w, h = SOCIAL_W * UI, SOCIAL_H * UI
    out = np.zeros((h, w, 4), np.float32)
    _, yy = _grid(w, h)
    d_ = 76
    gap = (w - 4 * d_) / 3.0
    kinds = [("3a92ea", "1a55a6", "0c2d60"), ("ffa436", "c95a0c", "6a2a04"),
             ("4ccb70", "1f7f3c", "0b3d1a"), ("9a68ec", "5a2fb0", "2a1260")]
    for i, (top, bottom, shade) in enumerate(kinds):
        cx, cy = d_ / 2 + i * (d_ + gap), h / 2
        t = (yy - (cy - d_ / 2)) / d_
        _badge(out, _circle_sdf(w, h, cx, cy, d_ / 2 - 4), top, bottom, np.clip(t, 0, 1))
        if i == 0:
            ink = _drawn(w, h, lambda d, S: _globe(d, S, cx, cy, 19, 3.2))
        elif i == 1:
            ink = _glyphs(w, h, "@", "OpenSans-Bold.ttf", 46, cx, cy)
        elif i == 2:
            ink = _drawn(w, h, lambda d, S: _chat(d, S, cx, cy, 20))
        else:
            ink = _drawn(w, h, lambda d, S: _person(d, S, cx, cy + 2, 20))
        _ink(out, ink, shade)
    return premul_to_image(out)


def play_button_tile():
    """play_button.png: the Play button's face, a tile repeated along the 529-unit button.
    Hot amber with a glossy top, a dark lower lip and faint diagonal hazard ridges; every row
    repeats after the tile's width, so the repeats show no seam."""
    w, h = PLAY_TILE_W * UI, PLAY_TILE_H * UI
    rng = np.random.default_rng(4401)
    img = vgrad(w, h, [(0.0, col("#ffe08a")), (0.08, col("#ffc24a")), (0.46, col("#ff9a1f")),
                       (0.54, col("#f07a0e")), (0.88, col("#c9520a")), (1.0, col("#8a3005"))])
    xx, yy = _grid(w, h)
    t = yy / h
    ridge = 0.5 + 0.5 * np.sin(2 * math.pi * (xx + yy) / 32.0)     # period 32 divides the width
    img *= (1 - 0.07 * smoothstep(0.3, 0.7, ridge))[..., None]
    img += (smoothstep(0.5, 0.42, t) * 0.07)[..., None]
    brushed = np.interp(np.arange(h), np.linspace(0, h, 40), rng.random(40)).astype(np.float32)
    img *= (1 + (brushed[:, None, None] - 0.5) * 0.05)
    img[0:2] = mix(img[0:2], col("#fff6d8"), 0.85)
    img[2:5] = mix(img[2:5], col("#ffe6a0"), 0.35)
    img[h - 5:] = mix(img[h - 5:], col("#5a1e02"), 0.6)
    return to_image(np.clip(img, 0, 1))


def _framed(img, w, h, radius, rim_top, rim_bottom, rim=3.0):
    """Rounded corners, a metal rim and a dark outline around a square picture; RGBA."""
    _, yy = _grid(w, h)
    t = (yy / h)[..., None]
    box = _rrect_sdf(w, h, 1, 1, w - 1, h - 1, radius)
    out = np.zeros((h, w, 4), np.float32)
    _over(out, img, _coverage(box))
    edge = _coverage(box) * (1 - _coverage(box + rim))
    _over(out, mix(col(rim_top), col(rim_bottom), t), edge)
    _over(out, col("000000"), _coverage(box) * (1 - _coverage(box + 1.0)) * 0.8)
    inner = _coverage(box + rim) * (1 - _coverage(box + rim + 2.0))
    _over(out, col("000000"), inner * 0.45)
    return out


def _shield(m, cx, top, wd, ht):
    pts = [(cx - wd / 2, top + ht * 0.05), (cx - wd * 0.18, top + ht * 0.02), (cx, top - ht * 0.03),
           (cx + wd * 0.18, top + ht * 0.02), (cx + wd / 2, top + ht * 0.05)]
    for i in range(1, 13):
        a = i / 12.0
        pts.append((cx + wd / 2 * (1 - a ** 2.2), top + ht * 0.05 + ht * 0.95 * a))
    for i in range(12, 0, -1):
        a = i / 12.0
        pts.append((cx - wd / 2 * (1 - a ** 2.2), top + ht * 0.05 + ht * 0.95 * a))
    m.poly(pts)


def _star(m, cx, cy, r, v=255):
    pts = []
    for i in range(10):
        a = -math.pi / 2 + i * math.pi / 5
        rr = r if i % 2 == 0 else r * 0.42
        pts.append((cx + math.cos(a) * rr, cy + math.sin(a) * rr))
    m.poly(pts, v=v)


def _wing(m, cx, cy, side, span, ht):
    for k in range(6):
        a = k / 5.0
        root = (cx + side * span * 0.05, cy - ht * 0.25 + a * ht * 0.55)
        tip = (cx + side * span * (1.0 - a * 0.38), cy - ht * (0.55 - a * 0.75))
        m.poly([root, (tip[0], tip[1] - ht * 0.05), (tip[0] - side * span * 0.06, tip[1] + ht * 0.11),
                (root[0], root[1] + ht * 0.16)])


def _metal(w, h, mask, stops, y0, y1, rng):
    _, yy = _grid(w, h)
    t = np.clip((yy - y0) / max(1.0, y1 - y0), 0, 1)
    fill = _interp_stops(t, stops)
    fill *= (1 + (noise(rng, w, h, 60, 1.5) - 0.5) * 0.18)[..., None]
    hi = blur(np.clip(mask - shift(mask, 0, 3), 0, 1), 0.8)
    lo = blur(np.clip(mask - shift(mask, 0, -3), 0, 1), 0.8)
    fill += hi[..., None] * 0.5
    fill *= (1 - lo * 0.55)[..., None]
    return np.clip(fill, 0, 1)


def _wasteland(m, rng, w, h, base):
    terrain(m, rng, base, 10, 60)
    skyline(m, rng, -10, w + 10, base + 6, 30, 110, wmin=18, wmax=46, gap=(4, 22), windows=0.0)


def fraction_image(index):
    """fraction_1.png / fraction_2.png: the two factions' banners. 1: the Order, a steel shield
    with a white star and spread wings over a cold blue ruin; 2: the Free, a rusted spiked gear
    round a glowing trefoil over a burning wasteland."""
    w, h = FRACTION_W * UI, FRACTION_H * UI
    rng = np.random.default_rng(4500 + index)
    xx, yy = _grid(w, h)
    cx, ey = w / 2.0, h * 0.4
    if index == 1:
        img = vgrad(w, h, [(0, col("#060c18")), (0.45, col("#1b3658")), (0.72, col("#2b4c70")),
                           (1, col("#070b12"))])
        glow_c, haze_c = col("#7fb6ff"), col("#9cc4e8")
    else:
        img = vgrad(w, h, [(0, col("#120504")), (0.45, col("#4a160a")), (0.72, col("#7a2a0e")),
                           (1, col("#0c0403"))])
        glow_c, haze_c = col("#ff7a22"), col("#ffb070")
    clouds = fbm(rng, w, h, 90, 50, octaves=5)
    img = mix(img, img * 0.55 + haze_c * 0.25, (smoothstep(0.5, 0.8, clouds) * 0.6)[..., None])
    add(img, radial(w, h, cx, ey, w * 0.55, h * 0.36, 1.6), glow_c, 0.55)
    for k in range(9):
        a = -math.pi / 2 + (k - 4) * 0.34 + rng.uniform(-0.05, 0.05)
        add(img, beam(w, h, cx, ey, a, 0.05, h * 0.9, rng, soft=5), glow_c, 0.18)
    # the skyline at the foot of the banner, in haze
    ground = Mask(w, h)
    _wasteland(ground, rng, w, h, h * 0.86)
    if index == 2:
        crane(ground, w * 0.78, h * 0.86, h * 0.32, jib=0.8, side=-1, broken=True)
    ga = ground.arr()
    paint(img, ga * 0.92, mix(col("#05070a") if index == 1 else col("#0a0403"), haze_c, 0.08))
    if index == 2:
        for fx, size in ((w * 0.22, 11), (w * 0.6, 8)):
            flame, core, gl = fire(rng, w, h, fx, h * 0.87, size)
            add(img, gl, col("#ff5a12"), 0.3)
            paint(img, flame * 0.95, col("#ff8a2a"))
            add(img, core, col("#fff0b0"), 0.8)
    add(img, fog(rng, w, h, h * 0.7, h * 0.95, cx=120, cy=16, strength=0.5), haze_c, 0.12)
    if index == 1:
        wings = Mask(w, h)
        for side in (-1, 1):
            _wing(wings, cx, ey, side, w * 0.47, h * 0.28)
        wa = wings.arr()
        img *= (1 - blur(shift(wa, 0, 8), 6) * 0.55)[..., None]
        paint(img, wa, _metal(w, h, wa, STEEL, ey - h * 0.22, ey + h * 0.14, rng) * 0.92)
        sh = Mask(w, h)
        _shield(sh, cx, ey - h * 0.2, w * 0.5, h * 0.4)
        sa = sh.arr()
        img *= (1 - blur(shift(sa, 0, 10), 8) * 0.7)[..., None]
        paint(img, sa, col("#0d1218"))
        inner = Mask(w, h)
        _shield(inner, cx, ey - h * 0.2 + 7, w * 0.5 - 14, h * 0.4 - 14)
        ia = inner.arr()
        paint(img, np.clip(sa - ia, 0, 1), _metal(w, h, sa, STEEL, ey - h * 0.2, ey + h * 0.2, rng))
        paint(img, ia, mix(col("#14355e"), col("#0a1a30"), smoothstep(ey - h * 0.2, ey + h * 0.2, yy)[..., None]))
        st = Mask(w, h)
        _star(st, cx, ey - h * 0.005, w * 0.15)
        sta = st.arr()
        add(img, blur(sta, 6), col("#8ac4ff"), 0.8)
        paint(img, sta, mix(col("#ffffff"), col("#b8d4ec"), smoothstep(ey - 40, ey + 40, yy)[..., None]))
        rim_top, rim_bottom = "dfe8f0", "4e5e70"
    else:
        gear = Mask(w, h)
        r0, r1, teeth = w * 0.33, w * 0.4, 12
        pts = []
        for k in range(teeth * 4):
            a = k * 2 * math.pi / (teeth * 4) + 0.12
            pts.append((cx + math.cos(a) * (r1 if k % 4 in (1, 2) else r0),
                        ey + math.sin(a) * (r1 if k % 4 in (1, 2) else r0)))
        gear.poly(pts)
        gear.ellipse(cx, ey, w * 0.24, v=0)
        ga2 = gear.arr()
        img *= (1 - blur(shift(ga2, 0, 10), 8) * 0.7)[..., None]
        rust = smoothstep(0.5, 0.72, fbm(rng, w, h, 30, 30))
        metal = _metal(w, h, ga2, EMBER, ey - r1, ey + r1, rng)
        metal = mix(metal, col("#4a1e0c"), (rust * 0.7)[..., None])
        paint(img, ga2, metal)
        disc = _coverage(_circle_sdf(w, h, cx, ey, w * 0.235))
        paint(img, disc, mix(col("#1a0a04"), col("#050201"), smoothstep(ey - 60, ey + 60, yy)[..., None]))
        tre = Mask(w, h)
        rr = w * 0.19
        for k in range(3):
            a0 = -90 + k * 120 - 30
            tre.d.pieslice([tre.P(cx - rr, ey - rr), tre.P(cx + rr, ey + rr)], a0, a0 + 60, fill=255)
        tre.ellipse(cx, ey, rr * 0.32, v=0)
        tre.ellipse(cx, ey, rr * 0.2)
        ta = tre.arr() * disc
        add(img, blur(ta, 7), col("#ffb020"), 0.9)
        paint(img, ta, mix(col("#fff0a0"), col("#ffb81e"), smoothstep(ey - rr, ey + rr, yy)[..., None]))
        rim_top, rim_bottom = "ffd08a", "6a2a0e"
    glow_pass(img, 0.78, 6, 0.35)
    grade(img, sat=1.05, contrast=0.2)
    r = np.sqrt(((xx - w / 2) / (w * 0.7)) ** 2 + ((yy - h * 0.45) / (h * 0.7)) ** 2)
    img *= (1 - 0.5 * smoothstep(0.5, 1.2, r))[..., None]
    img += (blur(rng.normal(0, 1, (h, w)).astype(np.float32), 0.5) * 0.02)[..., None]
    return premul_to_image(_framed(np.clip(img, 0, 1), w, h, 16, rim_top, rim_bottom))


AVATARS = {
    # name: (backdrop top, backdrop bottom, rim light, glow of the gear)
    "avatar_m1": ("#51683e", "#10160c", "#ffd08a", "#ffb347"),
    "avatar_m2": ("#5d7a22", "#0e1405", "#c8ff7a", "#7dff5a"),
    "avatar_m3": ("#b0602a", "#200c05", "#ffc27a", "#ff7a2a"),
    "avatar_f1": ("#2f6ab0", "#08142a", "#9cd0ff", "#ff4a3a"),
    "avatar_f2": ("#6a3aa6", "#140a26", "#d8b0ff", "#5ff3ff"),
    "avatar_f3": ("#a83a4a", "#22080c", "#ffb0a0", "#ffd07a"),
}


def _bust(m, n, kind):
    """Head, neck and shoulders of a portrait n pixels square, with the kind's gear; returns
    the spots that glow (lenses, visor, ember, LED) as (x, y, rx, ry) in pixels."""
    s = n / 152.0
    female = kind.startswith("avatar_f")
    hx, hy = 76 * s, 66 * s
    rx, ry = (22 if female else 24) * s, (28 if female else 29) * s
    glow = []
    # shoulders and neck
    m.poly([(6 * s, n + 2), (14 * s, 126 * s), (34 * s, 112 * s), (60 * s, 104 * s), (92 * s, 104 * s),
            (118 * s, 112 * s), (138 * s, 126 * s), (146 * s, n + 2)])
    m.rect(hx - 11 * s, hy + 14 * s, hx + 11 * s, 110 * s)
    m.ellipse(hx, hy, rx, ry)
    m.ellipse(hx - rx * 0.98, hy + 4 * s, 4 * s, 7 * s)       # ears
    m.ellipse(hx + rx * 0.98, hy + 4 * s, 4 * s, 7 * s)
    if kind == "avatar_m1":
        m.d.pieslice([m.P(hx - 31 * s, hy - 40 * s), m.P(hx + 31 * s, hy + 14 * s)], 180, 360, fill=255)
        m.rect(hx - 33 * s, hy - 14 * s, hx + 33 * s, hy - 9 * s)
        m.line([(hx - 22 * s, hy - 14 * s), (hx - 20 * s, hy + 26 * s), (hx, hy + 32 * s)], 2.5 * s, caps=False)
        m.rect(hx - 24 * s, hy - 24 * s, hx + 24 * s, hy - 15 * s)
        glow += [(hx - 11 * s, hy - 19.5 * s, 8 * s, 4.2 * s), (hx + 11 * s, hy - 19.5 * s, 8 * s, 4.2 * s)]
        m.line([(24 * s, 118 * s), (40 * s, 150 * s)], 5 * s, caps=False)      # rifle strap
    elif kind == "avatar_m2":
        m.d.pieslice([m.P(hx - 30 * s, hy - 36 * s), m.P(hx + 30 * s, hy + 40 * s)], 180, 360, fill=255)
        m.poly([(hx - 30 * s, hy + 2 * s), (hx - 34 * s, hy + 40 * s), (hx - 14 * s, 108 * s),
                (hx + 14 * s, 108 * s), (hx + 34 * s, hy + 40 * s), (hx + 30 * s, hy + 2 * s)])
        m.ellipse(hx, hy + 28 * s, 13 * s, 12 * s)
        m.rect(hx - 9 * s, hy + 36 * s, hx + 9 * s, hy + 46 * s)
        glow += [(hx - 11 * s, hy + 1 * s, 7 * s, 7 * s), (hx + 11 * s, hy + 1 * s, 7 * s, 7 * s)]
    elif kind == "avatar_m3":
        m.ellipse(hx - 6 * s, hy - 24 * s, 30 * s, 11 * s)                    # beret
        m.ellipse(hx - 28 * s, hy - 21 * s, 7 * s, 5 * s)
        m.poly([(hx - 22 * s, hy + 6 * s), (hx - 20 * s, hy + 30 * s), (hx - 6 * s, hy + 42 * s),
                (hx + 8 * s, hy + 42 * s), (hx + 21 * s, hy + 30 * s), (hx + 22 * s, hy + 6 * s)])
        glow += [(hx + 19 * s, hy + 22 * s, 2.6 * s, 2.6 * s)]
        m.line([(hx + 6 * s, hy + 21 * s), (hx + 19 * s, hy + 22 * s)], 2.2 * s, caps=False)
        m.poly([(40 * s, 104 * s), (112 * s, 104 * s), (124 * s, 118 * s), (28 * s, 118 * s)])   # collar
    elif kind == "avatar_f1":
        m.ellipse(hx, hy - 6 * s, rx + 5 * s, ry + 3 * s)
        m.poly([(hx + 14 * s, hy - 22 * s), (hx + 36 * s, hy - 14 * s), (hx + 44 * s, hy + 10 * s),
                (hx + 40 * s, hy + 44 * s), (hx + 30 * s, hy + 60 * s), (hx + 32 * s, hy + 30 * s),
                (hx + 22 * s, hy + 2 * s)])                                   # ponytail
        m.d.arc([m.P(hx - 30 * s, hy - 40 * s), m.P(hx + 30 * s, hy + 22 * s)], 180, 360, fill=255,
                width=int(4 * s * m.ss))
        m.rect(hx - 33 * s, hy - 6 * s, hx - 24 * s, hy + 14 * s)
        m.line([(hx - 28 * s, hy + 10 * s), (hx - 22 * s, hy + 28 * s), (hx - 8 * s, hy + 30 * s)], 2.2 * s,
               caps=False)
        glow += [(hx - 7 * s, hy + 30 * s, 2.4 * s, 2.4 * s)]
    elif kind == "avatar_f2":
        m.poly([(hx - 34 * s, 108 * s), (hx - 36 * s, hy + 6 * s), (hx - 26 * s, hy - 28 * s),
                (hx - 4 * s, hy - 44 * s), (hx + 10 * s, hy - 40 * s), (hx + 30 * s, hy - 22 * s),
                (hx + 36 * s, hy + 6 * s), (hx + 34 * s, 108 * s)])
        glow += [(hx, hy - 2 * s, 19 * s, 4.2 * s)]
        m.poly([(hx - 20 * s, hy + 12 * s), (hx + 20 * s, hy + 12 * s), (hx + 14 * s, hy + 34 * s),
                (hx - 14 * s, hy + 34 * s)])
    elif kind == "avatar_f3":
        m.poly([(hx - rx - 6 * s, hy + 22 * s), (hx - rx - 7 * s, hy - 8 * s), (hx - 18 * s, hy - 32 * s),
                (hx + 6 * s, hy - 36 * s), (hx + 24 * s, hy - 26 * s), (hx + rx + 7 * s, hy - 6 * s),
                (hx + rx + 6 * s, hy + 22 * s), (hx + 16 * s, hy + 20 * s), (hx + 18 * s, hy - 10 * s),
                (hx - 14 * s, hy - 14 * s), (hx - 18 * s, hy + 20 * s)])       # bob and bangs
        glow += [(hx - rx - 1 * s, hy + 16 * s, 2.0 * s, 2.0 * s), (hx + rx + 1 * s, hy + 16 * s, 2.0 * s, 2.0 * s)]
    return glow


def avatar_image(kind):
    """avatar_m1..m3.png, avatar_f1..f3.png: portraits of survivors in the game's silhouette style,
    backlit, each with its own gear (helmet and goggles, gas mask, beret and beard; headset,
    hood and visor, bob haircut), the gear's lights glowing."""
    n = AVATAR * UI
    top, bottom, rim_c, glow_c = AVATARS[kind]
    rng = np.random.default_rng(4600 + sorted(AVATARS).index(kind))
    xx, yy = _grid(n, n)
    img = vgrad(n, n, [(0, col(top)), (1, col(bottom))])
    add(img, radial(n, n, n * 0.62, n * 0.38, n * 0.5, n * 0.45, 1.6), col(rim_c), 0.35)
    img = mix(img, img * 0.7, (smoothstep(0.45, 0.75, fbm(rng, n, n, 40, 40, 4)) * 0.5)[..., None])
    m = Mask(n, n)
    glows = _bust(m, n, kind)
    a = m.arr()
    img *= (1 - blur(shift(a, -4, 3), 5) * 0.5)[..., None]
    body = mix(col("#16181c"), col("#07080a"), smoothstep(0, n, yy + xx * 0.3)[..., None])
    # a dim fill light on the lit side shows the planes of face and shoulders
    fill = np.clip((xx - n * 0.35) / (n * 0.6), 0, 1) * blur(a, 6)
    body = body + (fill * 0.16)[..., None] * col(rim_c)
    paint(img, a, body)
    add(img, rim(a, -3, 1, 1.0) * a, col(rim_c), 0.9)
    add(img, rim(a, 2, 2, 1.2) * a, col(rim_c), 0.15)
    for gx, gy, grx, gry in glows:
        spot = _drawn(n, n, lambda d, S: d.ellipse(S(gx - grx, gy - gry, gx + grx, gy + gry), fill=255))
        add(img, blur(spot, 5), col(glow_c), 0.9)
        add(img, blur(spot, 14), col(glow_c), 0.35)
        paint(img, spot, mix(col(glow_c), col("#ffffff"), 0.55))
    if kind == "avatar_m3":
        add(img, smoke(rng, n, n, glows[0][0], glows[0][1] - 4, 14, 60, 5, n=14), col("#c8b8a8"), 0.25)
    if kind == "avatar_f3":
        scarf = Mask(n, n)
        s = n / 152.0
        scarf.poly([(44 * s, 100 * s), (108 * s, 100 * s), (118 * s, 116 * s), (96 * s, 124 * s),
                    (76 * s, 120 * s), (56 * s, 124 * s), (34 * s, 116 * s)])
        scarf.poly([(86 * s, 118 * s), (100 * s, 120 * s), (96 * s, 152 * s), (82 * s, 152 * s)])
        sa = scarf.arr()
        cloth = mix(col("#c8323a"), col("#5a0c12"), smoothstep(100 * s, 150 * s, yy)[..., None])
        cloth *= (0.85 + 0.3 * noise(rng, n, n, 6, 2))[..., None]
        paint(img, sa, cloth)
        add(img, rim(sa, -2, 1) * sa, col(rim_c), 0.5)
    grade(img, sat=1.05, contrast=0.15)
    r = np.hypot((xx - n / 2) / (n * 0.62), (yy - n / 2) / (n * 0.62))
    img *= (1 - 0.45 * smoothstep(0.55, 1.25, r))[..., None]
    img += (blur(rng.normal(0, 1, (n, n)).astype(np.float32), 0.5) * 0.018)[..., None]
    return premul_to_image(_framed(np.clip(img, 0, 1), n, n, 12, "e8dcc4", "6a5a44", rim=2.5))


SIGNIN_PICTURES = {
    "google_plus": google_plus_image,
    "social_networks": social_networks_image,
    "fraction_1": lambda: fraction_image(1),
    "fraction_2": lambda: fraction_image(2),
}
SIGNIN_PICTURES.update({k: (lambda k=k: avatar_image(k)) for k in AVATARS})


# --------------------------------------------------------------------------
# the nine loading-screen scenes (1224 × 500)
# --------------------------------------------------------------------------

def layer_colour(base, haze, amount):
    return mix(col(base) if isinstance(base, str) else base, col(haze) if isinstance(haze, str) else haze, amount)


def scene_dead_city(rng, w=W, h=H, sun=(1010, 352)):
    """Dusk over a ruined city: a low sun behind broken towers, two scouts on the rubble."""
    img = vgrad(w, h, [(0, col("#121a29")), (0.30, col("#2e2d3f")), (0.55, col("#88503c")),
                       (0.70, col("#e08f4f")), (0.80, col("#f6c07a")), (1.0, col("#f6c07a"))])
    add(img, radial(w, h, sun[0], sun[1], 420, 230, 1.1), col("#ff8a3a"), 0.45)
    dens, lit = cloud_layer(rng, w, h, 320, 42, 0.50, 0.22, 0.02, 0.62, sun=(6, 3))
    near_sun = radial(w, h, sun[0], sun[1], 520, 300, 1.3)[..., None]
    cloud_c = mix(col("#2b2635"), col("#ff9d5c"), (lit[..., None] * 0.6 + near_sun * 0.6).clip(0, 1))
    paint(img, dens * 0.88, cloud_c)
    dens2, lit2 = cloud_layer(rng, w, h, 180, 14, 0.55, 0.15, 0.48, 0.72, sun=(6, 2))
    paint(img, dens2 * 0.7, mix(col("#6e4038"), col("#ffc07a"), (lit2[..., None] * 0.7 + near_sun * 0.5).clip(0, 1)))
    add(img, radial(w, h, sun[0], sun[1], 30), col("#fff3d0"), 1.4)
    add(img, radial(w, h, sun[0], sun[1], 90, 70), col("#ffd08a"), 0.5)

    # far skyline, washed into the haze
    far = Mask(w, h)
    env = lambda x: 0.55 + 0.6 * math.exp(-((x - 420) / 260) ** 2) + 0.4 * math.exp(-((x - 160) / 120) ** 2) \
        + 0.3 * math.exp(-((x - 1150) / 120) ** 2)
    skyline(far, rng, -10, w + 10, 396, 50, 150, 22, 58, gap=(0, 10), windows=0.45, envelope=env)
    tv_tower(far, 640, 398, 300)
    crane(far, 820, 398, 175, jib=0.9, side=-1)
    crane(far, 230, 398, 205, jib=0.8, side=1, broken=True)
    far.rect(-10, 394, w + 10, h + 10)
    fa = far.arr()
    sky_light = np.clip(img.mean(axis=2) - 0.45, 0, 1) * (1 - fa)
    rays = zoom_blur(sky_light * radial(w, h, sun[0], sun[1], 380, 260, 1.0), sun[0], sun[1], 0.55)
    paint(img, fa, layer_colour("#8a5a52", "#e9a068", 0.25) * np.ones((h, w, 3), np.float32)
          * (0.75 + 0.35 * radial(w, h, sun[0], sun[1] + 40, 300, 200))[..., None])
    add(img, fog(rng, w, h, 360, 410, strength=0.4), col("#d88a55"), 0.6)
    yy = np.arange(h, dtype=np.float32)[:, None, None]
    for sx, sy, wind, sw in ((330, 330, 170, 14), (905, 345, 140, 11)):
        sm = smoke(rng, w, h, sx, sy, wind, 300, sw, n=30)
        paint(img, sm * 0.75, mix(col("#2a2230"), col("#b06a4a"), smoothstep(80, 360, yy)))

    mid = Mask(w, h)
    lights = []
    skyline(mid, rng, -20, 470, 440, 40, 175, 32, 80, gap=(4, 22), lights=lights, windows=0.1)
    skyline(mid, rng, 760, w + 20, 440, 50, 195, 32, 80, gap=(4, 22), lights=lights, windows=0.1)
    for px in (560, 700):
        pylon(mid, px, 440, 70)
    wires(mid, (560 - 21, 440 - 53), (700 - 21, 440 - 53), 10)
    wires(mid, (560 + 21, 440 - 53), (700 + 21, 440 - 53), 10)
    ma = mid.arr()
    mid_c = mix(col("#251a21"), col("#7a4736"), smoothstep(330, 445, np.arange(h, dtype=np.float32))[:, None, None])
    paint(img, ma, mid_c)
    add(img, rim(ma, 3, 1, 0.8) * radial(w, h, sun[0], sun[1], 520, 260), col("#ffb070"), 0.9)
    wl = np.zeros((h, w), np.float32)
    for (lx, ly, lw, lh) in lights:
        if 0 <= lx < w and 0 <= ly < h and rng.random() < 0.5:
            wl[int(ly), int(lx)] = rng.uniform(0.4, 1.0)
    add(img, blur(wl, 1.0) * 5, col("#ffb25a"), 0.8)
    add(img, blur(wl, 6) * 30, col("#ff7a2a"), 0.5)
    add(img, rays, col("#ffc888"), 0.45)
    add(img, fog(rng, w, h, 420, 470, strength=0.45), col("#a86a4a"), 0.6)

    near = Mask(w, h)
    ground = terrain(near, rng, 462, 14, 160)
    # a slab of fallen concrete the scouts stand on
    near.poly([(90, 470), (150, 432), (355, 418), (380, 440), (350, 470)])
    for _ in range(40):
        rx = rng.uniform(0, w)
        ry = ground(rx) + rng.uniform(-2, 6)
        rr = rng.uniform(3, 12)
        near.poly([(rx + rr * math.cos(a) * rng.uniform(0.5, 1.2), ry + rr * math.sin(a) * rng.uniform(0.3, 0.8))
                   for a in np.linspace(0, 2 * math.pi, 7)[:-1]])
    figure(near, 262, 424, 78, pose="aim", facing=1, gear="helmet")
    figure(near, 214, 428, 74, pose="stand", facing=1, gear="hood", weapon="smg")
    # wall of a gutted building framing the right edge
    near.poly([(1142, h + 5), (1138, 180), (1160, 150), (1175, 168), (1190, 95), (1230, 80), (1230, h + 5)])
    for yy in range(190, 430, 34):
        near.rect(1165, yy, 1185, yy + 16, v=0)
    near.line([(1096, 470), (1072, 250), (1050, 244)], 3.0, caps=False)
    vehicle(near, 880, 468, 120, "car", facing=-1, tilt=0.12)
    na = near.arr()
    paint(img, na, col("#120c10"))
    add(img, rim(na, 3, 1, 0.7) * radial(w, h, sun[0], sun[1], 900, 300), col("#ff9a50"), 0.8)

    add(img, sparks(rng, w, h, 260, w * 0.6, 330, 380, 90) * radial(w, h, sun[0], sun[1], 700, 300),
        col("#ffcf8a"), 0.5)
    glow_pass(img, 0.7, 8, 0.35)
    return finish(img, rng, vignette=0.5, sat=1.05, contrast=0.25, shadows=(-0.02, 0.02, 0.05),
                  highlights=(0.04, 0.01, -0.03))



def scene_camp(rng, w=W, h=H):
    """A fortified camp at dusk: palisade, watchtowers sweeping the sky, fires behind the wall."""
    img = vgrad(w, h, [(0, col("#16132a")), (0.33, col("#352842")), (0.58, col("#874646")),
                       (0.73, col("#d77b48")), (0.82, col("#eea35e")), (1.0, col("#eea35e"))])
    add(img, radial(w, h, 200, 420, 620, 170, 1.2), col("#ff8a4a"), 0.35)
    add(img, stars(rng, w, h, 220, 160) * (1 - smoothstep(60, 200, np.arange(h, dtype=np.float32)))[:, None],
        col("#cfd6ff"), 0.6)
    dens, lit = cloud_layer(rng, w, h, 300, 20, 0.52, 0.2, 0.05, 0.6, sun=(-4, 6))
    paint(img, dens * 0.8, mix(col("#2a2135"), col("#f09060"), (lit * 0.8)[..., None] *
                               radial(w, h, 200, 420, 900, 400)[..., None]))

    hills = Mask(w, h)
    ridge = terrain(hills, rng, 388, 22, 260)
    for _ in range(70):
        px = rng.uniform(0, w)
        pine(hills, rng, px, ridge(px) + 3, rng.uniform(12, 26))
    paint(img, hills.arr(), col("#4b3244"))
    add(img, fog(rng, w, h, 380, 420, strength=0.5), col("#b86a58"), 0.5)

    camp = Mask(w, h)
    # hangar arch, barracks, water tower, radio mast
    arch = [(700 + 104 * math.cos(a), 436 - 74 * math.sin(a)) for a in np.linspace(0, math.pi, 40)]
    camp.poly(arch)
    camp.rect(648, 396, 752, 436, v=0)
    camp.rect(650, 398, 750, 436)
    for bx, bw, bh in ((380, 170, 28), (835, 150, 30)):
        camp.poly([(bx, 436), (bx, 436 - bh), (bx + bw / 2, 436 - bh - 14), (bx + bw, 436 - bh), (bx + bw, 436)])
        camp.line([(bx + bw * 0.3, 436 - bh - 8), (bx + bw * 0.3, 436 - bh - 22)], 2.5, caps=False)
    lattice(camp, 528, 560, 534, 554, 436, 352, 4, 1.0)
    camp.rect(522, 330, 566, 354)
    camp.poly([(520, 330), (544, 318), (568, 330)])
    lattice(camp, 872, 886, 877, 881, 436, 240, 12, 0.6)
    for gx in (820, 940):
        camp.line([(879, 262), (gx, 436)], 0.5, caps=False)
    camp.line([(700, 362), (700, 300)], 1.4, caps=False)
    camp.poly([(700, 300), (738, 305), (731, 311), (740, 317), (700, 318)])
    camp.rect(695, 436, 705, 442)
    cl = camp.arr()
    lamps = np.zeros((h, w), np.float32)
    lamps[240, 879] = 1.0
    lamps[352, 700] = 0.6
    # fires behind the wall light the smoke from below
    glow_f = radial(w, h, 460, 440, 160, 70) + radial(w, h, 790, 440, 140, 60)
    paint(img, cl, mix(col("#201420"), col("#6a3024"), (glow_f * 0.9)[..., None]))
    sm = smoke(rng, w, h, 460, 395, 160, 280, 20) + smoke(rng, w, h, 790, 398, 140, 250, 16)
    paint(img, np.clip(sm * 1.5, 0, 0.9), mix(col("#1e1722"), col("#c8603a"),
                                               np.clip(smoothstep(200, 420, np.arange(h, dtype=np.float32)), 0, 1)[:, None, None]))
    add(img, glow_f, col("#ff7a30"), 0.75)
    for fx, fb, fs in ((460, 404, 15), (790, 406, 12)):
        f_, c_, g_ = fire(rng, w, h, fx, fb, fs)
        add(img, f_, col("#ff8a2a"), 1.1)
        add(img, c_, col("#ffe6a0"), 0.9)

    wall = Mask(w, h)
    palisade(wall, rng, 110, 575, 448, 48)
    palisade(wall, rng, 665, 1120, 448, 48)
    wall.rect(565, 385, 577, 450)
    wall.rect(663, 385, 675, 450)
    wall.rect(560, 380, 680, 392)
    wall.poly([(575, 392), (595, 392), (578, 410)])
    wall.poly([(665, 392), (645, 392), (662, 410)])
    for gx in range(579, 662, 9):
        wall.line([(gx, 412), (gx, 450)], 1.6, caps=False)
    wall.line([(579, 425), (662, 425)], 1.6, caps=False)
    src_l = watchtower(wall, 222, 452, 205)
    src_r = watchtower(wall, 1010, 452, 218)
    for gx, gy in ((590, 446), (650, 446)):
        figure(wall, gx, gy, 40, pose="stand", facing=1 if gx < 620 else -1, gear="helmet")
    wa = wall.arr()
    paint(img, wa, col("#120b12"))
    add(img, rim(wa, 0, -2, 0.7) * (glow_f * 1.2 + 0.1), col("#ff8a4a"), 0.6)

    for (sx, sy), ang, ln in ((src_l, -1.05, 760), (src_r, -2.2, 760), (src_l, -0.35, 600)):
        b = beam(w, h, sx, sy, ang, 0.055, ln, rng, soft=4)
        add(img, b, col("#ffeccc"), 0.55)
    for sx, sy in (src_l, src_r):
        lamps[int(sy), int(sx)] = 1.0
    for lx in range(130, 1110, 26):
        if not 560 < lx < 680:
            lamps[int(404 + 3 * math.sin(lx * 0.12)), lx] = 0.35
    add(img, blur(lamps, 1.2) * 10, col("#fff2d6"), 1.0)
    add(img, blur(lamps, 8) * 160, col("#ffd9a0"), 0.5)

    near = Mask(w, h)
    terrain(near, rng, 472, 8, 140)
    barbed_wire(near, -10, w + 10, 464, 7)
    for hx, hs in ((70, 16), (320, 12), (905, 13), (1160, 18)):
        hedgehog(near, hx, 474, hs)
    figure(near, 780, 480, 64, pose="walk", facing=1, gear="helmet")
    sandbags(near, 1020, 1190, 482, 3, 8)
    figure(near, 1090, 468, 70, pose="crouch", facing=-1, gear="helmet", pack=False)
    near.line([(1060, 446), (1010, 442)], 2.2, caps=False)
    near.line([(1050, 448), (1040, 462)], 1.2, caps=False)
    near.line([(1050, 448), (1060, 462)], 1.2, caps=False)
    na = near.arr()
    paint(img, na, col("#0a070b"))
    add(img, sparks(rng, w, h, 160, 620, 380, 260, 60) * glow_f, col("#ffb060"), 0.8)
    glow_pass(img, 0.72, 7, 0.35)
    return finish(img, rng, vignette=0.5, sat=1.0, contrast=0.25, shadows=(0.0, -0.01, 0.05),
                  highlights=(0.05, 0.01, -0.03))


def scene_desert_road(rng, w=W, h=H):
    """A dead highway through the dunes: wrecks, fallen poles, a lone walker in the heat haze."""
    vx, vy = 600, 330
    img = vgrad(w, h, [(0, col("#3e5564")), (0.3, col("#857f6c")), (0.55, col("#c8925a")),
                       (0.66, col("#e2ad70")), (1.0, col("#e2ad70"))])
    sun = (1040, 92)
    add(img, radial(w, h, sun[0], sun[1], 460, 300, 1.0), col("#ffe6b0"), 0.5)
    add(img, radial(w, h, sun[0], sun[1], 26), col("#fffbe8"), 1.5)
    add(img, radial(w, h, sun[0], sun[1], 90), col("#fff0c0"), 0.5)
    dens, lit = cloud_layer(rng, w, h, 360, 24, 0.55, 0.25, 0.0, 0.45, sun=(5, -3))
    paint(img, dens * 0.55, mix(col("#9a8a78"), col("#fff0d0"), lit[..., None]))

    far = Mask(w, h)
    for mx, mw, mh in ((60, 250, 40), (330, 90, 24), (850, 270, 50), (1140, 130, 32)):
        far.poly([(mx - 40, vy + 4), (mx - 6, vy - mh * 0.45), (mx, vy - mh * 0.55), (mx + 8, vy - mh),
                  (mx + mw * 0.45, vy - mh - rng.uniform(0, 4)), (mx + mw * 0.55, vy - mh * 0.86),
                  (mx + mw - 8, vy - mh * 0.88), (mx + mw, vy - mh * 0.5), (mx + mw + 12, vy - mh * 0.42),
                  (mx + mw + 50, vy + 4)])
    far.poly([(760, vy + 2), (768, vy - 58), (778, vy - 64), (786, vy - 56), (796, vy + 2)])
    city = Mask(w, h)
    skyline(city, rng, 420, 575, vy + 2, 10, 42, 8, 20, gap=(0, 4), windows=0.15, lights=None)
    paint(img, city.arr(), col("#c9a282"))
    far.rect(-10, vy - 2, w + 10, vy + 6)
    # a skeleton billboard far off
    far.line([(980, vy), (980, vy - 70)], 1.6, caps=False)
    far.line([(1030, vy), (1030, vy - 70)], 1.6, caps=False)
    far.rect(950, vy - 102, 1066, vy - 68)
    far.rect(960, vy - 96, 1010, vy - 74, v=0)
    paint(img, far.arr(), col("#b08466"))
    add(img, fog(rng, w, h, 305, 350, cx=300, strength=0.6), col("#f0c890"), 0.4)

    # dunes: sand that catches the sun on its crests
    yy = np.arange(h, dtype=np.float32)[:, None]
    for y0, amp, c1, c2 in ((352, 14, "#d2a46c", "#b98550"), (392, 26, "#c08a52", "#94603a")):
        dm = Mask(w, h)
        terrain(dm, rng, y0, amp, 320)
        da = dm.arr()
        sand = mix(col(c1), col(c2), smoothstep(y0 - amp, y0 + 70, yy)[..., None])
        sand = sand * (0.92 + 0.16 * fbm(rng, w, h, 60, 8, 4)[..., None])
        paint(img, da, sand)
        add(img, rim(da, -2, 3, 1.2), col("#fff0c8"), 0.35)

    # the road in perspective
    road = Mask(w, h)
    road.poly([(vx - 3, vy), (vx + 3, vy), (1010, h + 4), (230, h + 4)])
    ra = road.arr()
    y_, x_ = np.mgrid[0:h, 0:w].astype(np.float32)
    depth = np.clip((y_ - vy) / (h - vy), 0.001, 1)
    asphalt = mix(col("#8b7763"), col("#3b3531"), smoothstep(0.0, 0.6, depth)[..., None])
    asphalt *= (0.85 + 0.3 * fbm(rng, w, h, 80, 20, 5))[..., None]
    paint(img, ra, asphalt)
    # sand drifting over the tarmac from both shoulders
    half = (x_ - vx) / np.maximum(1.0, (y_ - vy) / (h - vy) * 390 + 3)
    drift = smoothstep(0.55, 1.0, np.abs(half) + 0.35 * (fbm(rng, w, h, 50, 12, 5) - 0.5)) * ra
    drift = np.maximum(drift, smoothstep(0.68, 0.8, fbm(rng, w, h, 90, 24, 5)) * ra * 0.8)
    paint(img, drift, mix(col("#c99a62"), col("#a67646"), depth[..., None]))
    dash = Mask(w, h)
    d = 1.0
    while d < 40:
        ya, yb = vy + (h - vy) / d, vy + (h - vy) / (d + 0.55)
        wa_, wb_ = 6.0 / d, 6.0 / (d + 0.55)
        if rng.random() < 0.8:
            dash.poly([(vx - wa_, ya), (vx + wa_, ya), (vx + wb_, yb), (vx - wb_, yb)])
        d += 1.4
    paint(img, dash.arr() * 0.65 * (1 - drift), col("#e6d6a8"))
    cracks = Mask(w, h)
    for _ in range(26):
        px, py = rng.uniform(300, 920), rng.uniform(400, 500)
        pts = [(px, py)]
        for _ in range(6):
            px += rng.uniform(-14, 14)
            py += rng.uniform(-4, 4)
            pts.append((px, py))
        cracks.line(pts, 0.7, caps=False)
    paint(img, cracks.arr() * ra * 0.5, col("#1a1512"))

    # poles marching along the left shoulder with sagging wires
    poles = Mask(w, h)
    prev = None
    for i, dd in enumerate((0.82, 1.15, 1.6, 2.25, 3.2, 4.5, 6.4, 9.0, 13.0, 19.0)):
        px = vx - 520 / dd
        base = vy + (h - vy) / dd
        lean = [0.0, 0.08, -0.03, 0.15, 0.0, 0.05, -0.06, 0.0, 0.1, 0.0][i]
        a, b = pole(poles, px, base, 300 / dd, lean)
        if i == 3:
            continue
        if prev is not None:
            wires(poles, prev[0], a, 14 / dd, 0.6)
            wires(poles, prev[1], b, 14 / dd, 0.6)
        prev = (a, b)
    # wrecks, half sunk into the sand, with the shadows they throw
    for sx, sy, rx, ry in ((905, 414, 130, 10), (215, 486, 110, 10), (600, 364, 28, 3)):
        paint(img, radial(w, h, sx, sy, rx, ry, 2.5) * 0.55, col("#5a3a22"))
    vehicle(poles, 790, 412, 225, "bus", facing=1, tilt=0.05)
    vehicle(poles, 575, 362, 48, "car", facing=1, tilt=-0.06)
    vehicle(poles, 120, 478, 190, "car", facing=-1, tilt=0.2)
    poles.ellipse(1080, 470, 26, 12)
    poles.ellipse(1080, 470, 14, 6, v=0)
    figure(poles, 655, 378, 50, pose="walk", facing=-1, gear="hood")
    pa = poles.arr()
    paint(img, pa, mix(col("#3a2418"), col("#6e4a34"), smoothstep(460, 300, y_)[..., None]))
    add(img, rim(pa, -2, 2, 0.8), col("#ffe0a8"), 0.45)
    drifts = Mask(w, h)
    drifts.poly([(770, 418), (800, 404), (860, 402), (930, 409), (1000, 404), (1035, 410), (1060, 420)])
    drifts.poly([(90, 500), (120, 486), (190, 480), (260, 488), (330, 500)])
    paint(img, blur(drifts.arr(), 1.2), mix(col("#c08a52"), col("#a8743f"), smoothstep(400, 500, y_)[..., None]))

    sign = Mask(w, h)
    sign.line([(1072, 492), (1068, 410)], 2.4, caps=False)
    board = rot([(1040, 384), (1100, 384), (1100, 414), (1040, 414)], 1070, 399, -0.14)
    sign.poly(board)
    for _ in range(6):
        bx, by = rng.uniform(1046, 1094), rng.uniform(390, 408)
        sign.ellipse(bx, by - (bx - 1070) * 0.14, 1.3, v=0)
    birds = Mask(w, h)
    for _ in range(9):
        bx, by, bs = rng.uniform(860, 1160), rng.uniform(150, 250), rng.uniform(4, 8)
        birds.line([(bx - bs, by - bs * 0.35), (bx - bs * 0.4, by - bs * 0.1), (bx, by + bs * 0.15),
                    (bx + bs * 0.4, by - bs * 0.1), (bx + bs, by - bs * 0.4)], 1.0, caps=False)
    sa_ = sign.arr()
    paint(img, sa_, col("#2e1d14"))
    add(img, rim(sa_, -2, 2, 0.7), col("#ffe0a8"), 0.5)
    paint(img, birds.arr() * 0.8, col("#4a3a30"))
    grass = Mask(w, h)
    for _ in range(200):
        gx = rng.choice([rng.uniform(0, 250), rng.uniform(990, w)])
        gy = h - rng.uniform(0, 40)
        ln = rng.uniform(6, 22)
        grass.line([(gx, gy), (gx + rng.uniform(-6, 6), gy - ln)], 0.7, caps=False)
    paint(img, grass.arr(), col("#4a3322"))
    add(img, fog(rng, w, h, 330, 380, cx=260, strength=0.35), col("#ffe2b0"), 0.4)
    add(img, sparks(rng, w, h, 240, 600, 360, 400, 80), col("#ffe6c0"), 0.2)
    return finish(img, rng, vignette=0.45, sat=0.92, contrast=0.3, shadows=(0.02, 0.0, 0.03),
                  highlights=(0.03, 0.01, -0.04))


def _reflect(a, base):
    """Mirror rows above base into the rows below it."""
    h = a.shape[0]
    out = np.zeros_like(a)
    for y in range(int(base), h):
        sy = int(2 * base - y)
        if 0 <= sy < h:
            out[y] = a[sy]
    return out


def scene_swamp(rng, w=W, h=H):
    """A radioactive swamp under the glow of a dead power plant."""
    wl = 362
    img = vgrad(w, h, [(0, col("#0a1411")), (0.38, col("#1d362d")), (0.62, col("#5a8450")),
                       (0.724, col("#b8e07e")), (1.0, col("#b8e07e"))])
    src = (892, 350)
    add(img, radial(w, h, src[0], src[1], 420, 150, 1.1), col("#9cff62"), 0.5)
    dens, lit = cloud_layer(rng, w, h, 260, 36, 0.48, 0.22, 0.0, 0.58, sun=(0, 6))
    paint(img, dens * 0.85, mix(col("#142520"), col("#a8e27a"), (lit[..., None] * 0.5 +
                                                                    radial(w, h, src[0], src[1], 600, 300)[..., None] * 0.5)))
    plant = Mask(w, h)
    cooling_tower(plant, 820, wl + 2, 150)
    cooling_tower(plant, 975, wl + 2, 128, top_frac=0.86)
    plant.rect(1020, wl - 62, 1140, wl + 2)
    plant.rect(1050, wl - 92, 1110, wl - 60)
    plant.rect(1040, wl - 70, 1053, wl - 62, v=0)
    chimney(plant, 892, wl + 2, 205, 9)
    lattice(plant, 880, 904, 886, 898, wl, wl - 190, 10, 0.6)
    plant.rect(-10, wl - 4, w + 10, wl + 2)
    treeline = Mask(w, h)
    for _ in range(90):
        px = rng.choice([rng.uniform(0, 740), rng.uniform(1140, w)])
        pine(treeline, rng, px, wl + 2, rng.uniform(14, 36), dead=rng.random() < 0.6)
    steam = smoke(rng, w, h, 820, wl - 150, 160, 190, 26)
    paint(img, plant.arr(), col("#37563c"))
    paint(img, steam * 0.55, col("#9fd47c"))
    paint(img, treeline.arr(), col("#22382b"))
    add(img, fog(rng, w, h, 330, 380, strength=0.55), col("#a8ec80"), 0.6)

    # mirror the sky and the far shore into the water, broken by ripples
    sky = img.copy()
    ref = np.zeros_like(img)
    rip = (fbm(rng, w, h, 140, 3, 4) - 0.5)
    y_, x_ = np.mgrid[0:h, 0:w]
    sy = np.clip(2 * wl - y_, 0, h - 1)
    sx = np.clip((x_ + rip * 26 * (y_ - wl).clip(0) / 60).astype(int), 0, w - 1)
    ref = sky[sy, sx]
    ref = blur(ref, 1.2)
    water = (y_ >= wl).astype(np.float32)
    img[:] = img * (1 - water[..., None]) + ref * water[..., None] * 0.62 * col("#c8f0c0")
    add(img, smoothstep(0.56, 0.62, fbm(rng, w, h, 200, 2.5, 3)) * water * (y_ > wl + 4), col("#d0ffb0"), 0.22)

    trees = Mask(w, h)
    refl = np.zeros((h, w), np.float32)
    for tx, th, base in ((140, 230, 412), (330, 150, 395), (640, 200, 420), (1180, 170, 408), (470, 90, 380)):
        tm = Mask(w, h)
        dead_tree(tm, rng, tx, base, th, twist=0.45, spread=0.7)
        ta = tm.arr()
        trees.merge(tm)
        refl = np.maximum(refl, _reflect(ta, base))
    refl = blur(refl, 1.5) * (1 - smoothstep(0, 1, rip * 4 + 0.5) * 0.3)
    paint(img, refl * 0.55, col("#0c1a12"))
    # barrels leaking into the water
    bar = Mask(w, h)
    glows = []
    for bx, by, bs, tl in ((420, 402, 16, 0.2), (452, 398, 13, -0.5), (880, 394, 13, 0.1)):
        pts = rot([(bx - bs * 0.6, by), (bx - bs * 0.6, by - bs * 1.2), (bx + bs * 0.6, by - bs * 1.2),
                   (bx + bs * 0.6, by)], bx, by, tl)
        bar.poly(pts)
        glows.append(((pts[1][0] + pts[2][0]) / 2, (pts[1][1] + pts[2][1]) / 2, bs))
    ta = trees.arr()
    paint(img, np.maximum(ta, bar.arr()), col("#0a140f"))
    add(img, rim(ta, 0, -2, 0.8) * radial(w, h, src[0], src[1], 900, 300), col("#a6ff70"), 0.5)
    for gx, gy, gs in glows:
        add(img, radial(w, h, gx, gy, gs * 0.55, gs * 0.25), col("#d8ff9a"), 0.9)
        add(img, radial(w, h, gx, gy + 4, gs * 4, gs * 1.6), col("#7cff40"), 0.22)
        add(img, radial(w, h, gx, gy + gs * 2.4, gs * 0.7, gs * 2.2), col("#7cff40"), 0.18)

    near = Mask(w, h)
    near.poly([(190, 455), (210, 441), (420, 431), (440, 440), (420, 452)])
    figure(near, 330, 436, 82, pose="stand", facing=1, gear="gasmask")
    for _ in range(120):
        gx = rng.choice([rng.uniform(-10, 300), rng.uniform(900, w + 10)])
        gy = h + 2
        ln = rng.uniform(30, 110)
        bend = rng.uniform(-12, 12)
        near.line([(gx, gy), (gx + bend * 0.5, gy - ln * 0.6), (gx + bend, gy - ln)], rng.uniform(0.8, 1.6),
                  caps=False)
        if rng.random() < 0.25:
            near.ellipse(gx + bend, gy - ln - 4, 1.8, 6)
    na = near.arr()
    paint(img, na, col("#050b08"))
    add(img, rim(na, 2, -1, 0.7) * radial(w, h, src[0], src[1], 900, 300), col("#b0ff80"), 0.5)
    add(img, fog(rng, w, h, 370, 440, strength=0.5, cx=260, cy=14), col("#8edc6a"), 0.45)
    add(img, sparks(rng, w, h, 140, 600, 330, 380, 90, size=1.2), col("#c8ff80"), 0.6)
    glow_pass(img, 0.68, 9, 0.45)
    return finish(img, rng, vignette=0.5, sat=1.0, contrast=0.3, shadows=(-0.01, 0.02, 0.02),
                  highlights=(0.0, 0.03, -0.03))


def scene_industrial(rng, w=W, h=H):
    """A dead industrial zone: chimneys still smoking, a gas flare, pipes over rusted ground."""
    img = vgrad(w, h, [(0, col("#1a1211")), (0.32, col("#45271f")), (0.58, col("#9a4a2c")),
                       (0.78, col("#e48a4c")), (1.0, col("#e48a4c"))])
    flare = (884, 128)
    dens, lit = cloud_layer(rng, w, h, 240, 60, 0.45, 0.25, 0.0, 0.7, sun=(0, 6))
    paint(img, dens * 0.85, mix(col("#24191a"), col("#d27a44"), (lit * 0.6)[..., None] +
                                0.3 * radial(w, h, *flare, 400, 260)[..., None]))
    far = Mask(w, h)
    far_lights = []
    skyline(far, rng, -10, w + 10, 404, 20, 70, 40, 120, gap=(0, 6), windows=0.05, lights=far_lights)
    far.rect(-10, 402, w + 10, h + 10)
    for sx0 in range(420, 640, 36):
        far.poly([(sx0, 360), (sx0 + 36, 360), (sx0 + 36, 342)])
    far.rect(420, 360, 640, 404)
    ch = [chimney(far, 150, 404, 250, 11), chimney(far, 196, 404, 205, 9), chimney(far, 1010, 404, 260, 12),
          chimney(far, 1062, 404, 215, 9)]
    cooling_tower(far, 330, 404, 160)
    crane(far, 720, 404, 150, jib=1.0, side=1)
    fa = far.arr()
    paint(img, fa, col("#6a3a2c"))
    fl = np.zeros((h, w), np.float32)
    for (lx, ly, lw, lh) in far_lights:
        if 0 <= lx < w and 0 <= ly < h:
            fl[int(ly), int(lx)] = 0.7
    add(img, blur(fl, 0.8) * 4, col("#ffb060"), 0.7)
    yy = np.arange(h, dtype=np.float32)[:, None]
    for (cx, cy), wind in zip(ch, (300, 280, 260, 240)):
        sm = smoke(rng, w, h, cx, cy, wind, 240, 12, n=34)
        paint(img, np.clip(sm * 1.2, 0, 0.92), mix(col("#2a1e1e"), col("#8a4a34"), smoothstep(0, 330, yy)[..., None]))
    add(img, fog(rng, w, h, 360, 420, strength=0.55), col("#ff9a5a"), 0.5)

    mid = Mask(w, h)
    for tx in (430, 505):
        tank_storage(mid, tx, 432, 66, 62)
    tank_storage(mid, 1110, 432, 90, 48)
    for y0, th in ((388, 9), (402, 6)):
        mid.rect(-10, y0, w + 10, y0 + th)
        for fx in range(0, w, 46):
            mid.rect(fx, y0 - 2, fx + 3, y0 + th + 2)
    for sx0 in range(20, w, 92):
        mid.rect(sx0 - 7, 384, sx0 - 4, 440)
        mid.rect(sx0 + 4, 384, sx0 + 7, 440)
        mid.rect(sx0 - 7, 414, sx0 + 7, 416)
        mid.line([(sx0 - 6, 416), (sx0 + 6, 438)], 0.8, caps=False)
    mid.line([(560, 392), (560, 300), (760, 300), (760, 392)], 8, caps=False)
    mid.line([(575, 392), (575, 314), (745, 314), (745, 392)], 4, caps=False)
    lattice(mid, 640, 650, 640, 650, 300, 210, 5, 0.8)
    lattice(mid, 870, 888, 878, 884, 440, 130, 16, 0.9)
    lattice(mid, 690, 700, 846, 856, 440, 262, 10, 0.9)
    mid.poly([(900, 440), (900, 272), (930, 254), (1010, 254), (1010, 440)])
    mid.rect(840, 256, 905, 274)
    for wy in range(276, 420, 22):
        mid.rect(915, wy, 925, wy + 9, v=0)
        mid.rect(960, wy, 970, wy + 9, v=0)
    lamp_pos = []
    for lx in (60, 360, 600, 980, 1180):
        mid.line([(lx, 440), (lx, 340)], 1.6, caps=False)
        mid.line([(lx, 340), (lx + 10, 336)], 1.6, caps=False)
        lamp_pos.append((lx + 11, 338))
    ma = mid.arr()
    fire_l, fire_c, fire_g = fire(rng, w, h, flare[0], flare[1] + 4, 16, tongues=7)
    paint(img, ma, mix(col("#26140f"), col("#5a2c1c"), smoothstep(300, 440, yy)[..., None]))
    add(img, rim(ma, 0, -3, 0.8) * radial(w, h, *flare, 500, 320), col("#ffae60"), 0.7)
    add(img, fire_g, col("#ff7a22"), 0.8)
    add(img, fire_l, col("#ff9a32"), 1.2)
    add(img, fire_c, col("#fff0b0"), 1.2)
    lamps = np.zeros((h, w), np.float32)
    for lx, ly in lamp_pos:
        lamps[ly, lx] = 1
    add(img, blur(lamps, 1.0) * 8, col("#ffd080"), 1.0)
    add(img, blur(lamps, 14) * 400, col("#ff9a40"), 0.35)
    add(img, fog(rng, w, h, 410, 460, strength=0.5), col("#c07048"), 0.55)

    near = Mask(w, h)
    terrain(near, rng, 462, 8, 200)
    near.rect(-10, 470, w + 10, 473)
    near.rect(-10, 482, w + 10, 485)
    for rx in range(-10, w + 10, 22):
        near.poly([(rx, 486), (rx + 12, 486), (rx + 16, 491), (rx - 4, 491)])
    # a chain-link fence with its posts
    fence = Mask(w, h)
    for fx in range(930, w + 20, 70):
        fence.line([(fx, 470), (fx - 2, 380)], 2.4, caps=False)
    for k in range(-20, 60):
        x0 = 930 + k * 6
        fence.line([(x0, 470), (x0 + 90, 380)], 0.5, caps=False)
        fence.line([(x0, 380), (x0 + 90, 470)], 0.5, caps=False)
    fence.rect(0, 0, 929, h, v=0)
    figure(near, 470, 466, 62, pose="walk", facing=1, gear="gasmask")
    figure(near, 520, 468, 66, pose="walk", facing=1, gear="hood", weapon="smg")
    vehicle(near, 140, 472, 150, "truck", facing=1, tilt=-0.03)
    na = np.maximum(near.arr(), fence.arr() * 0.85)
    paint(img, na, col("#0e0806"))
    add(img, rim(na, 2, -2, 0.7) * radial(w, h, *flare, 800, 400), col("#ff9a50"), 0.6)
    add(img, sparks(rng, w, h, 200, 880, 200, 120, 90), col("#ffc070"), 0.6)
    glow_pass(img, 0.7, 8, 0.4)
    return finish(img, rng, vignette=0.5, sat=1.0, contrast=0.3, shadows=(0.02, -0.01, 0.02),
                  highlights=(0.04, 0.0, -0.04))



def rain(rng, w, h, n, ang=0.25, ln=(8, 20)):
    m = Mask(w, h, ss=1)
    for _ in range(n):
        x, y = rng.uniform(-40, w), rng.uniform(-20, h)
        l_ = rng.uniform(*ln)
        m.line([(x, y), (x + math.sin(ang) * l_, y + math.cos(ang) * l_)], 1.0, v=int(rng.uniform(60, 200)),
               caps=False)
    return blur(m.arr(), 0.5)


def hazard(w, h, period=14, ang=1.0):
    y, x = np.mgrid[0:h, 0:w].astype(np.float32)
    return ((np.floor((x + y * ang) / period) % 2) == 0).astype(np.float32)


def scene_bunker(rng, w=W, h=H):
    """Night and rain at a bunker gate; warm light spills from the half-open blast door."""
    img = vgrad(w, h, [(0, col("#05080f")), (0.4, col("#0f1a2b")), (0.7, col("#22344b")), (1.0, col("#1a2636"))])
    moon = (300, 104)
    add(img, radial(w, h, *moon, 320, 200, 1.2), col("#6f8fb8"), 0.45)
    add(img, radial(w, h, *moon, 18), col("#e6f0ff"), 1.0)
    dens, lit = cloud_layer(rng, w, h, 260, 40, 0.45, 0.25, 0.0, 0.62, sun=(-5, -4))
    paint(img, dens * 0.9, mix(col("#0b111c"), col("#8aa4c8"), (lit * radial(w, h, *moon, 700, 360))[..., None]))

    hills = Mask(w, h)
    ridge = terrain(hills, rng, 318, 34, 300)
    for _ in range(110):
        px = rng.uniform(0, w)
        pine(hills, rng, px, ridge(px) + 4, rng.uniform(18, 44))
    paint(img, hills.arr(), col("#111b29"))
    add(img, fog(rng, w, h, 300, 360, strength=0.5), col("#4a6282"), 0.45)

    # the bunker: an earth mound with a concrete portal
    mound = Mask(w, h)
    mound.poly([(-10, h), (-10, 380), (200, 350), (380, 292), (560, 262), (700, 258), (860, 282), (1040, 330),
                (1234, 360), (1234, h)])
    barbed_wire(mound, 360, 880, 272, 5)
    for px in range(380, 880, 60):
        mound.line([(px, 290 - (px - 380) * 0.02), (px, 268)], 1.2, caps=False)
    ma = mound.arr()
    paint(img, ma, col("#0a0f17"))
    add(img, rim(ma, 0, -2, 0.8) * radial(w, h, *moon, 900, 500), col("#7f98c0"), 0.35)
    y_, x_ = np.mgrid[0:h, 0:w].astype(np.float32)
    wings = Mask(w, h)
    wings.poly([(270, 476), (300, 462), (462, 330), (470, 476)])
    wings.poly([(770, 330), (940, 462), (970, 476), (770, 476)])
    wa_ = wings.arr()
    wconc = mix(col("#2a323e"), col("#141a22"), smoothstep(330, 476, y_)[..., None])
    wconc *= (0.75 + 0.45 * fbm(rng, w, h, 30, 30, 5))[..., None]
    paint(img, wa_, wconc)
    add(img, rim(wa_, 0, -2, 0.7), col("#6f88aa"), 0.35)
    portal = Mask(w, h)
    portal.poly([(440, 472), (468, 300), (772, 300), (800, 472)])
    pa = portal.arr()
    conc = mix(col("#3a4452"), col("#1b222c"), smoothstep(300, 470, y_)[..., None])
    conc *= (0.75 + 0.45 * fbm(rng, w, h, 40, 40, 5))[..., None]
    stains = smoothstep(0.55, 0.8, fbm(rng, w, h, 6, 60, 4))
    conc *= (1 - 0.35 * stains)[..., None]
    paint(img, pa, conc)
    lintel = Mask(w, h)
    lintel.rect(455, 296, 785, 318)
    paint(img, lintel.arr(), col("#2a323d"))
    add(img, lintel.arr() * smoothstep(318, 296, y_), col("#6d7f98"), 0.25)
    # the opening: a lit corridor running into the hill, hazard paint on its jambs
    stripes = hazard(w, h, 12, 1.0)
    for fx0, fx1 in ((506, 522), (718, 734)):
        fm = Mask(w, h)
        fm.rect(fx0, 334, fx1, 472)
        paint(img, fm.arr(), mix(col("#141414"), col("#c9a22a"), stripes[..., None]) * 0.8)
    door = Mask(w, h)
    door.rect(522, 340, 718, 472)
    da = door.arr()
    vpx = 628   # the corridor's vanishing point
    inside = mix(col("#ffe7b8"), col("#ffa458"), smoothstep(340, 472, y_)[..., None])
    paint(img, da, inside)
    for pts, k in (([(522, 340), (602, 386), (602, 426), (522, 472)], 0.42),
                   ([(718, 340), (654, 386), (654, 426), (718, 472)], 0.5),
                   ([(522, 340), (718, 340), (654, 386), (602, 386)], 0.62),
                   ([(522, 472), (718, 472), (654, 426), (602, 426)], 0.78)):
        pm = Mask(w, h)
        pm.poly(pts)
        img *= (1 - pm.arr() * (1 - k))[..., None]
    lamps_in = Mask(w, h)
    for t in (0.0, 0.35, 0.6, 0.78):
        yy0 = 340 + (386 - 340) * t
        hw = 14 * (1 - t) + 4
        lamps_in.rect(vpx - hw, yy0 + 2, vpx + hw, yy0 + 2 + 3 * (1 - t) + 1)
    la_ = lamps_in.arr() * da
    add(img, la_, col("#fffbea"), 1.2)
    add(img, blur(la_, 6), col("#ffe0a0"), 1.0)
    # the blast door, rolled most of the way aside
    slab = Mask(w, h)
    slab.rect(504, 336, 586, 472)
    sa = slab.arr()
    metal = mix(col("#3c4552"), col("#1c2129"), smoothstep(336, 472, y_)[..., None]) * \
        (0.85 + 0.3 * noise(rng, w, h, 60, 2)[..., None])
    paint(img, sa, metal)
    bars = Mask(w, h)
    for by in (356, 398, 440):
        bars.rect(506, by, 584, by + 7)
    paint(img, bars.arr(), col("#151a20"))
    edge = Mask(w, h)
    edge.rect(576, 336, 586, 472)
    paint(img, edge.arr(), mix(col("#111111"), col("#d8b030"), stripes[..., None]))
    eg = Mask(w, h)
    eg.rect(585, 338, 588, 472)
    add(img, eg.arr(), col("#ffd9a0"), 0.7)
    for lx in (482, 758):
        add(img, radial(w, h, lx, 352, 3.5), col("#ffe6b0"), 1.4)
        add(img, radial(w, h, lx, 356, 34, 26), col("#ffb060"), 0.35)
    # the light pouring out onto the wet apron
    spill = Mask(w, h, ss=1)
    spill.poly([(608, 472), (718, 472), (900, h + 40), (470, h + 40)])
    sp = blur(spill.arr(), 10)
    add(img, sp, col("#ffb060"), 0.55)
    vol = Mask(w, h, ss=1)
    vol.poly([(608, 345), (718, 345), (1000, h + 60), (430, h + 60)])
    vo = blur(vol.arr(), 26) * (0.5 + 0.5 * fbm(rng, w, h, 60, 60, 4))
    add(img, vo * smoothstep(330, 500, y_), col("#ffc880"), 0.25)
    lamp = (620, 326)
    add(img, radial(w, h, *lamp, 4.5), col("#ff3a20"), 1.6)
    add(img, radial(w, h, *lamp, 40, 26), col("#ff3a20"), 0.45)

    guards = Mask(w, h)
    figure(guards, 628, 462, 76, pose="walk", facing=1, gear="helmet")
    figure(guards, 700, 472, 94, pose="stand", facing=-1, gear="gasmask", weapon="smg")
    ga = guards.arr()
    paint(img, ga, col("#0a0c10"))
    add(img, rim(ga, 2, 0, 0.6) + rim(ga, -2, 0, 0.6), col("#ffcf90"), 0.6)

    near = Mask(w, h)
    near.rect(-10, 472, w + 10, h + 10)
    sandbags(near, 330, 470, 474, 4, 9)
    sandbags(near, 770, 930, 474, 4, 9)
    figure(near, 905, 476, 100, pose="walk", facing=-1, gear="hood")
    figure(near, 395, 446, 62, pose="crouch", facing=-1, gear="helmet")
    vehicle(near, 70, 478, 220, "truck", facing=1)
    sandbags(near, 800, 880, 290, 2, 6)
    figure(near, 842, 282, 42, pose="stand", facing=-1, gear="helmet")
    pole_top = (1060, 250)
    # a street lamp by the parked truck
    near.line([(205, 476), (205, 318), (228, 306)], 2.4, caps=False)
    near.rect(224, 302, 240, 308)
    near.line([(1072, 476), pole_top], 3.2, caps=False)
    near.rect(pole_top[0] - 14, pole_top[1] - 6, pole_top[0] + 4, pole_top[1] + 6)
    na = near.arr()
    paint(img, na, col("#07090d"))
    add(img, rim(na, 0, -2, 0.8) * radial(w, h, 640, 470, 380, 160), col("#ffb060"), 0.6)
    # reflections on the wet concrete
    refl = _reflect(np.clip(img.mean(axis=2) - 0.25, 0, 1) * (y_ < 472), 472)
    refl = blur(refl, 2.0) * (1 - smoothstep(472, h, y_))
    add(img, refl * (0.6 + 0.4 * noise(rng, w, h, 3, 40)), col("#ffb070"), 0.5)
    lb = beam(w, h, 232, 310, math.radians(95), 0.38, 200, rng, soft=6)
    add(img, lb, col("#ffd9a0"), 0.5)
    add(img, radial(w, h, 232, 309, 4, 2.5), col("#fff6e0"), 1.3)
    add(img, radial(w, h, 240, 476, 120, 14), col("#ffb060"), 0.35)
    add(img, fog(rng, w, h, 420, 480, cx=200, cy=16, strength=0.45), col("#3c5270"), 0.5)
    add(img, rim(na, 0, -2, 0.7) * (0.5 + radial(w, h, 232, 330, 260, 200) * 2), col("#8aa0c8"), 0.35)
    b = beam(w, h, pole_top[0] - 14, pole_top[1], math.radians(148), 0.09, 700, rng, soft=5)
    add(img, b, col("#cfe0ff"), 0.45)
    hb = beam(w, h, 290, 420, math.radians(6), 0.1, 420, rng, soft=4)
    add(img, hb, col("#fff2d0"), 0.4)
    b = b + hb
    add(img, radial(w, h, 290, 420, 4), col("#ffffff"), 1.2)
    add(img, radial(w, h, pole_top[0] - 15, pole_top[1], 5), col("#ffffff"), 1.2)
    r = rain(rng, w, h, 1600)
    add(img, r, col("#9fb6d6"), 0.22)
    add(img, r * (b * 2 + sp + vo + lb * 2), col("#fff0d0"), 0.9)
    glow_pass(img, 0.7, 8, 0.4)
    return finish(img, rng, vignette=0.5, sat=1.0, contrast=0.2, shadows=(-0.01, 0.0, 0.04),
                  highlights=(0.04, 0.02, -0.02))


def scene_mutants(rng, w=W, h=H):
    """A dead forest drowned in fog; glowing eyes close in on a survivor's flashlight."""
    img = vgrad(w, h, [(0, col("#0d1317")), (0.35, col("#25323a")), (0.7, col("#5d6f76")), (0.85, col("#4d5c60")),
                       (1.0, col("#202a2b"))])
    y_, x_ = np.mgrid[0:h, 0:w].astype(np.float32)
    moon = (170, -120)
    layers = [(0.18, 6, (4, 9), 392), (0.35, 9, (6, 13), 405), (0.55, 12, (8, 18), 420), (0.78, 10, (12, 24), 440)]
    fog_c = col("#6d8088")
    dark = col("#0a0f12")
    eyes = []
    for li, (depth, count, (wmin, wmax), base) in enumerate(layers):
        m = Mask(w, h)
        terrain(m, rng, base, 6 + li * 3, 200)
        for _ in range(count):
            tx = rng.uniform(-20, w + 20)
            if 930 < tx < 1120 and li == 3:
                continue
            tw = rng.uniform(wmin, wmax) * 0.5
            lean = rng.uniform(-0.06, 0.06)
            top = -40
            m.poly([(tx - tw * 1.6, base + 4), (tx - tw, base - 20), (tx - tw * 0.7 + lean * (base - top), top),
                    (tx + tw * 0.7 + lean * (base - top), top), (tx + tw, base - 20), (tx + tw * 1.6, base + 4)])
            for _ in range(int(rng.integers(2, 5))):
                by = rng.uniform(40, base - 120)
                bx = tx + lean * (base - by)
                d = rng.choice([-1, 1])
                ln = rng.uniform(30, 80) * (0.6 + depth)
                branch(m, rng, bx, by, math.pi / 2 - d * rng.uniform(0.5, 1.1), ln * 0.6, max(0.8, tw * 0.45), 2,
                       twist=0.25, spread=0.5)
        if li == 1:
            eyes += mutant(m, 250, 408, 96, facing=1, kind="stalker")
            eyes += mutant(m, 760, 410, 56, facing=1, kind="dog")
        if li == 2:
            eyes += mutant(m, 520, 426, 160, facing=1, kind="brute")
            eyes += mutant(m, 355, 428, 64, facing=1, kind="dog")
        a = m.arr()
        if li == 3:
            a = blur(a, 1.2)
        paint(img, a, mix(fog_c, dark, depth) * (0.9 + 0.2 * fbm(rng, w, h, 30, 30, 3))[..., None])
        add(img, fog(rng, w, h, base - 80, base + 10, cx=260, cy=30, strength=0.5), fog_c, 0.35)
    # moonlight falls through the canopy in shafts
    gaps = np.clip(img.mean(axis=2) - 0.25, 0, 1) * (y_ < 200)
    shafts = zoom_blur(gaps, moon[0], moon[1], 0.6, steps=32)
    add(img, shafts, col("#a8c0d0"), 1.1)

    near = Mask(w, h)
    terrain(near, rng, 472, 10, 160)
    sb = 502   # the survivor stands at the very front, feet at the picture's edge
    figure(near, 1040, sb, 200, pose="aim", facing=-1, gear="hood", weapon="rifle")
    near.poly([(1150, h + 10), (1160, -10), (1234, -10), (1234, h + 10)])
    near.line([(1160, 120), (1100, 60), (1080, 40)], 6, caps=False)
    na = near.arr()
    paint(img, na, col("#05080a"))
    # flashlight from under the barrel, into the fog
    fx, fy = 1040 - 0.42 * 200, sb - 0.80 * 200 + 4
    # aimed a little down into the fog, which also keeps it clear of the loading bar above
    b = beam(w, h, fx, fy, math.radians(171), 0.1, 900, rng, soft=6)
    add(img, b, col("#e6f0ff"), 0.75)
    add(img, radial(w, h, fx, fy, 4), col("#ffffff"), 1.5)
    add(img, radial(w, h, fx, fy, 40, 30), col("#dce8ff"), 0.35)
    add(img, rim(na, -2, 0, 0.7) * radial(w, h, fx, fy, 260, 200), col("#dce8ff"), 0.6)
    add(img, fog(rng, w, h, 420, 500, cx=300, cy=20, strength=0.6), col("#7a8e96"), 0.3)
    em = np.zeros((h, w), np.float32)
    for ex, ey in eyes:
        if 0 <= ex < w and 0 <= ey < h:
            em[int(ey), int(ex)] = 1
    glow_pass(img, 0.72, 8, 0.3)
    out = finish(img, rng, vignette=0.55, sat=0.55, contrast=0.3, shadows=(-0.02, 0.01, 0.03),
                 highlights=(0.0, 0.02, 0.03))
    # the eyes are graded apart so their colour survives the cold grade
    add(out, np.clip(blur(em, 0.8) * 9, 0, 1), col("#ffe070"), 1.0)
    add(out, blur(em, 3.5) * 50, col("#ff3a10"), 0.9)
    add(out, blur(em, 12) * 300, col("#ff2a00"), 0.25)
    return np.clip(out, 0, 1)


def scene_convoy(rng, w=W, h=H):
    """A military convoy along a ridge road at sunset, helicopters overhead."""
    img = vgrad(w, h, [(0, col("#1d1a2a")), (0.33, col("#4f3048")), (0.55, col("#b0513a")),
                       (0.7, col("#f08a3e")), (0.8, col("#ffc56a")), (1.0, col("#ffc56a"))])
    sun = (165, 380)
    add(img, radial(w, h, *sun, 480, 200, 1.1), col("#ff9a40"), 0.38)
    dens, lit = cloud_layer(rng, w, h, 380, 22, 0.5, 0.2, 0.1, 0.66, sun=(-6, 3))
    ns = radial(w, h, *sun, 800, 360)[..., None]
    paint(img, dens * 0.85, mix(col("#3a2438"), col("#ffb070"), np.clip(lit[..., None] * 0.7 * ns + ns * 0.3, 0, 1)))
    add(img, radial(w, h, *sun, 36), col("#fff4d6"), 1.5)
    add(img, radial(w, h, *sun, 100, 80), col("#ffd890"), 0.5)

    far = Mask(w, h)
    terrain(far, rng, 382, 16, 240)
    arms = []
    for px, ph in ((760, 78), (900, 66), (1030, 56), (1140, 48)):
        arms.append(pylon(far, px, 384, ph))
    for a, b in zip(arms, arms[1:]):
        for i in range(4):
            wires(far, a[i], b[i], 6, 0.5)
    fa = far.arr()
    paint(img, fa, col("#9a5a55"))
    add(img, fog(rng, w, h, 360, 400, strength=0.55), col("#ffb070"), 0.45)

    ridge = Mask(w, h)
    crest = terrain(ridge, rng, 418, 26, 420, step=2)
    ra = ridge.arr()
    dust_all = np.zeros((h, w), np.float32)
    veh = Mask(w, h)
    lights = []
    for vx_, kind, L in ((300, "apc", 118), (450, "truck", 122), (600, "truck", 122), (750, "tank", 112),
                         (905, "truck", 122), (1050, "truck", 118)):
        x0, x1 = vx_, vx_ + L
        y0, y1 = crest(x0 + 10), crest(x1 - 10)
        tilt = math.atan2(y1 - y0, x1 - x0)
        vehicle(veh, vx_, max(y0, y1) + 3, L, kind, facing=-1, tilt=tilt, lights=lights)
        dust_all += smoke(rng, w, h, vx_ + L * 0.95, crest(vx_ + L) - 6, 170, 60, 26, n=18) * 1.8
    paint(img, ra, col("#1a1014"))
    # dust thrown up behind each vehicle, lit from behind by the low sun
    dust_all = np.clip(dust_all, 0, 1)
    paint(img, dust_all * 0.6, col("#e0905a"))
    add(img, dust_all, col("#ffb070"), 0.3)
    va = veh.arr()
    rm = np.maximum(ra, va)
    paint(img, va, col("#1a1014"))
    add(img, rim(rm, -3, 1, 0.8) * radial(w, h, *sun, 1100, 300), col("#ffb060"), 0.8)
    air = Mask(w, h)
    vehicle(air, 880, 170, 150, "heli", facing=-1, tilt=0.1)
    vehicle(air, 1060, 228, 100, "heli", facing=-1, tilt=0.08)
    paint(img, air.arr(), col("#1c1218"))
    lm = np.zeros((h, w), np.float32)
    for lx, ly in lights:
        if 0 <= lx < w and 0 <= ly < h:
            lm[int(ly), int(lx)] = 1
    add(img, blur(lm, 1) * 6, col("#fff0c0"), 0.8)

    near = Mask(w, h)
    g = terrain(near, rng, 474, 10, 180)
    for _ in range(70):
        cx_ = rng.uniform(-10, w + 10)
        tall = rng.uniform(8, 34)
        for _ in range(int(rng.integers(4, 10))):
            gx = cx_ + rng.uniform(-6, 6)
            gy = g(gx) + 4
            ln = tall * rng.uniform(0.4, 1.0)
            lean_ = rng.uniform(-0.5, 0.5)
            near.line([(gx, gy), (gx + lean_ * ln * 0.4, gy - ln * 0.6), (gx + lean_ * ln, gy - ln)], 0.9,
                      caps=False)
    figure(near, 1150, 486, 110, pose="stand", facing=-1, gear="helmet")
    na = near.arr()
    paint(img, na, col("#0d080a"))
    add(img, rim(na, -2, 1, 0.7) * radial(w, h, *sun, 1400, 400), col("#ff9a50"), 0.6)
    add(img, sparks(rng, w, h, 200, 500, 340, 360, 80), col("#ffd090"), 0.35)
    glow_pass(img, 0.72, 9, 0.4)
    return finish(img, rng, vignette=0.5, sat=1.05, contrast=0.25, shadows=(-0.02, 0.01, 0.05),
                  highlights=(0.04, 0.01, -0.03))


def scene_night_raid(rng, w=W, h=H):
    """A night raid: searchlights crossing over a burning quarter, a squad running in."""
    img = vgrad(w, h, [(0, col("#05060d")), (0.45, col("#111a33")), (0.72, col("#2a2744")), (0.82, col("#5a3236")),
                       (1.0, col("#5a3236"))])
    y_, x_ = np.mgrid[0:h, 0:w].astype(np.float32)
    add(img, stars(rng, w, h, 420, 260), col("#dfe6ff"), 0.8)
    moon = (1085, 70)
    mm = Mask(w, h)
    mm.ellipse(*moon, 16)
    mm.ellipse(moon[0] + 7, moon[1] - 3, 14, v=0)
    add(img, mm.arr(), col("#f2f0e0"), 0.95)
    add(img, radial(w, h, *moon, 120, 90), col("#7f90c0"), 0.25)
    # burning quarter: smoke banks lit from below
    fires = [(160, 404, 16), (430, 410, 12), (760, 398, 20), (980, 408, 14), (1130, 402, 12)]
    fl = np.zeros((h, w), np.float32)
    for fx, fy, fs in fires:
        fl += radial(w, h, fx, fy, fs * 14, fs * 7)
    sm = np.zeros((h, w), np.float32)
    for fx, fy, fs in fires:
        sm += smoke(rng, w, h, fx, fy - 10, 160, 300, fs * 1.5)
    sm = np.clip(sm, 0, 1)
    paint(img, sm * 0.85, mix(col("#1a1822"), col("#d0603a"), np.clip(fl * 0.9 + smoothstep(200, 420, y_) * 0.3, 0, 1)[..., None]))

    for bx, ang, ln in ((130, -1.22, 700), (360, -1.9, 700), (640, -1.3, 700), (900, -1.75, 700), (1160, -2.3, 700)):
        add(img, beam(w, h, bx, 430, ang, 0.035, ln, rng, soft=3), col("#d8e6ff"), 0.5)

    city = Mask(w, h)
    lights = []
    skyline(city, rng, -20, w + 20, 430, 40, 160, 30, 85, gap=(2, 18), lights=lights, windows=0.08)
    ca = city.arr()
    paint(img, ca, mix(col("#0c0d16"), col("#3a1c1c"), smoothstep(300, 430, y_)[..., None]))
    add(img, rim(ca, 0, 2, 0.8) * fl, col("#ff7a30"), 0.6)
    wl = np.zeros((h, w), np.float32)
    for (lx, ly, lw, lh) in lights:
        if 0 <= lx < w and 0 <= ly < h:
            wl[int(ly), int(lx)] = rng.uniform(0.3, 1.0)
    add(img, blur(wl, 1.0) * 5, col("#ff9a40"), 0.9)
    add(img, blur(wl, 5) * 25, col("#ff5a20"), 0.5)
    for fx, fy, fs in fires:
        f_, c_, g_ = fire(rng, w, h, fx, fy + 20, fs)
        add(img, g_, col("#ff5a1a"), 0.5)
        add(img, f_, col("#ff8a2a"), 1.1)
        add(img, c_, col("#ffe6a0"), 1.0)
    # tracers and a flare
    tr = Mask(w, h, ss=2)
    for gx, ang in ((250, -1.1), (520, -1.45), (860, -1.95), (1060, -1.3)):
        for k in range(int(rng.integers(3, 6))):
            a_ = ang + rng.normal(0, 0.04)
            d0 = rng.uniform(20, 320)
            ln = rng.uniform(14, 30)
            x0, y0 = gx + math.cos(a_) * d0, 425 + math.sin(a_) * d0
            tr.line([(x0, y0), (x0 + math.cos(a_) * ln, y0 + math.sin(a_) * ln)], 1.3, caps=False)
    ta = tr.arr()
    add(img, ta, col("#ffd080"), 1.0)
    add(img, blur(ta, 3), col("#ff6020"), 1.2)
    flare = (960, 150)
    add(img, radial(w, h, *flare, 5), col("#ffffff"), 2.0)
    add(img, radial(w, h, *flare, 70, 60), col("#ff8aa0"), 0.5)
    add(img, radial(w, h, *flare, 300, 240, 1.2), col("#b05070"), 0.25)
    trail = smoke(rng, w, h, flare[0], flare[1] - 6, -40, 120, 4, n=16)
    paint(img, trail * 0.5, col("#c090a0"))

    near = Mask(w, h)
    g = terrain(near, rng, 462, 14, 150)
    for _ in range(30):
        rx = rng.uniform(0, w)
        ry = g(rx) + rng.uniform(-2, 6)
        rr = rng.uniform(4, 14)
        near.poly([(rx + rr * math.cos(a) * rng.uniform(0.5, 1.2), ry + rr * math.sin(a) * rng.uniform(0.3, 0.8))
                   for a in np.linspace(0, 2 * math.pi, 7)[:-1]])
    for fx, hh in ((300, 80), (380, 76), (470, 82), (560, 78)):
        figure(near, fx, g(fx) + 4, hh, pose="run", facing=1, gear="helmet", weapon="rifle" if fx != 380 else "smg")
    figure(near, 205, g(205) + 4, 80, pose="crouch", facing=1, gear="helmet")
    vehicle(near, 800, 470, 170, "car", facing=1, tilt=-0.1)
    na = near.arr()
    paint(img, na, col("#06060a"))
    f_, c_, g_ = fire(rng, w, h, 880, 446, 20)
    add(img, rim(na, 2, -1, 0.8) * radial(w, h, 880, 440, 500, 200), col("#ff8a40"), 0.8)
    add(img, g_, col("#ff6a20"), 0.6)
    add(img, f_, col("#ff9a30"), 1.2)
    add(img, c_, col("#fff0b0"), 1.0)
    add(img, sparks(rng, w, h, 260, 860, 330, 160, 90), col("#ffb050"), 0.8)
    glow_pass(img, 0.7, 8, 0.45)
    return finish(img, rng, vignette=0.5, sat=1.05, contrast=0.2, shadows=(-0.01, 0.0, 0.05),
                  highlights=(0.05, 0.01, -0.03))



# --------------------------------------------------------------------------
# the splash and the maintenance picture
# --------------------------------------------------------------------------

def scene_splash(rng, w=SPLASH_W, h=SPLASH_H):
    """Key art behind the wordmark: a dead city at sundown seen from a broken overpass."""
    sun = (700, 585)
    img = vgrad(w, h, [(0, col("#0f1522")), (0.28, col("#2a2a3e")), (0.52, col("#8a4c3a")),
                       (0.68, col("#e48e4c")), (0.76, col("#f9c47c")), (1.0, col("#f9c47c"))])
    add(img, radial(w, h, *sun, 620, 330, 1.1), col("#ff8a3a"), 0.5)
    dens, lit = cloud_layer(rng, w, h, 380, 60, 0.48, 0.24, 0.0, 0.66, sun=(0, 7))
    ns = radial(w, h, *sun, 700, 420, 1.2)[..., None]
    paint(img, dens * 0.9, mix(col("#231f2e"), col("#ff9a5a"), np.clip(lit[..., None] * 0.75 * (0.3 + ns) + ns * 0.3, 0, 1)))
    add(img, radial(w, h, *sun, 46), col("#fff4d6"), 1.4)
    add(img, radial(w, h, *sun, 140, 100), col("#ffd08a"), 0.5)
    yy = np.arange(h, dtype=np.float32)[:, None, None]

    far = Mask(w, h)
    env = lambda x: 0.6 + 0.5 * math.exp(-((x - 380) / 240) ** 2) + 0.5 * math.exp(-((x - 1080) / 200) ** 2)
    skyline(far, rng, -10, w + 10, 632, 60, 190, 26, 70, gap=(0, 10), windows=0.3, envelope=env)
    tv_tower(far, 420, 634, 420)
    crane(far, 960, 634, 250, jib=0.9, side=-1)
    crane(far, 230, 634, 230, jib=0.8, side=1, broken=True)
    far.rect(-10, 630, w + 10, h + 10)
    fa = far.arr()
    sky_light = np.clip(img.mean(axis=2) - 0.45, 0, 1) * (1 - fa)
    rays = zoom_blur(sky_light * radial(w, h, *sun, 520, 360, 1.0), sun[0], sun[1], 0.6)
    paint(img, fa, col("#8a5650") * (0.75 + 0.35 * radial(w, h, sun[0], sun[1] + 40, 380, 240))[..., None])
    add(img, fog(rng, w, h, 590, 650, strength=0.45), col("#e09060"), 0.55)
    for sx, sy, wind, sw in ((330, 560, 220, 18), (1160, 575, 180, 14)):
        sm = smoke(rng, w, h, sx, sy, wind, 420, sw, n=30)
        paint(img, sm * 0.75, mix(col("#2a2230"), col("#b06a4a"), smoothstep(120, 600, yy)))

    mid = Mask(w, h)
    lights = []
    skyline(mid, rng, 880, w + 20, 690, 80, 300, 40, 95, gap=(4, 20), lights=lights, windows=0.1)
    skyline(mid, rng, -20, 150, 690, 90, 240, 40, 80, gap=(4, 20), lights=lights, windows=0.1)
    # the overpass, broken off in the middle of the view
    deck_y = lambda x: 560 + 0.02 * x
    mid.poly([(-10, deck_y(-10) - 16), (560, deck_y(560) - 16), (575, deck_y(575) - 4), (548, deck_y(548) + 14),
              (530, deck_y(530) + 6), (-10, deck_y(-10) + 6)])
    for px in (90, 300, 500):
        mid.poly([(px - 12, deck_y(px) + 6), (px + 12, deck_y(px) + 6), (px + 16, h), (px - 16, h)])
    for _ in range(9):
        rx = rng.uniform(530, 575)
        mid.line([(rx, deck_y(rx) + 4), (rx + rng.uniform(-6, 10), deck_y(rx) + rng.uniform(14, 40))], 1.0, caps=False)
    for k in range(0, 560, 14):
        mid.rect(k, deck_y(k) - 26, k + 2, deck_y(k) - 16)
    mid.line([(0, deck_y(0) - 26), (560, deck_y(560) - 26)], 2.0, caps=False)
    vehicle(mid, 330, deck_y(370) - 16, 72, "car", facing=1, tilt=0.02)
    vehicle(mid, 200, deck_y(240) - 16, 150, "bus", facing=-1, tilt=0.03)
    vehicle(mid, 528, deck_y(560) - 4, 66, "car", facing=1, tilt=0.6)
    for px in (700, 820):
        pylon(mid, px, 690, 96)
    ma = mid.arr()
    paint(img, ma, mix(col("#251a21"), col("#6a3c30"), smoothstep(520, 700, yy)))
    add(img, rim(ma, 0, 3, 0.8) * radial(w, h, *sun, 700, 400), col("#ffb070"), 0.8)
    wl = np.zeros((h, w), np.float32)
    for (lx, ly, lw, lh) in lights:
        if 0 <= lx < w and 0 <= ly < h and rng.random() < 0.6:
            wl[int(ly), int(lx)] = rng.uniform(0.4, 1.0)
    add(img, blur(wl, 1.0) * 5, col("#ffb25a"), 0.8)
    add(img, blur(wl, 6) * 30, col("#ff7a2a"), 0.5)
    add(img, rays, col("#ffc888"), 0.55)
    add(img, fog(rng, w, h, 650, 720, strength=0.5), col("#a86a4a"), 0.55)

    near = Mask(w, h)
    g = terrain(near, rng, 742, 20, 220)
    near.poly([(780, h + 10), (830, 700), (930, 664), (1060, 652), (1170, 676), (1250, 730), (1300, h + 10)])
    for _ in range(60):
        rx = rng.uniform(0, w)
        ry = g(rx) + rng.uniform(-2, 8)
        rr = rng.uniform(4, 18)
        near.poly([(rx + rr * math.cos(a) * rng.uniform(0.5, 1.2), ry + rr * math.sin(a) * rng.uniform(0.3, 0.8))
                   for a in np.linspace(0, 2 * math.pi, 7)[:-1]])
    figure(near, 1060, 658, 150, pose="stand", facing=-1, gear="hood")
    figure(near, 975, 672, 136, pose="crouch", facing=-1, gear="helmet")
    figure(near, 1140, 674, 140, pose="stand", facing=-1, gear="gasmask", weapon="smg")
    near.line([(1180, 700), (1186, 530)], 2.6, caps=False)
    near.poly([(1186, 532), (1238, 540), (1226, 552), (1242, 566), (1186, 562)])
    na = near.arr()
    paint(img, na, col("#110b0f"))
    add(img, rim(na, -3, 1, 0.8) * radial(w, h, *sun, 1200, 500), col("#ff9a50"), 0.7)
    add(img, sparks(rng, w, h, 320, 700, 520, 500, 140) * radial(w, h, *sun, 900, 450), col("#ffcf8a"), 0.5)
    glow_pass(img, 0.7, 9, 0.35)
    out = finish(img, rng, vignette=0.45, edge=False, sat=1.05, contrast=0.25, shadows=(-0.02, 0.02, 0.05),
                 highlights=(0.04, 0.01, -0.03))
    wm = wordmark(1.2, seed=11)
    composite_premul(out, wm, int(w / 2 - wm.shape[1] / 2), int(330 - wm.shape[0] / 2))
    return np.clip(out, 0, 1)


def gear_wrench(m, cx, cy, r):
    """The maintenance pictogram: a cog with a spanner laid across it, a gap around the spanner."""
    teeth = 9
    pts = []
    for i in range(teeth * 4):
        a = 2 * math.pi * (i + 0.5) / (teeth * 4)
        rr = r if (i % 4) in (1, 2) else r * 0.78
        pts.append((cx + rr * math.cos(a), cy + rr * math.sin(a)))
    m.poly(pts)
    m.ellipse(cx, cy, r * 0.36, v=0)
    ang = math.radians(-45)
    ux, uy = math.cos(ang), math.sin(ang)
    nx, ny = -uy, ux
    L = r * 1.1
    p0 = (cx - ux * L, cy - uy * L)
    p1 = (cx + ux * L, cy + uy * L)
    m.line([p0, p1], r * 0.36, v=0, caps=False)
    for p in (p0, p1):
        m.ellipse(p[0], p[1], r * 0.38, v=0)
    m.line([p0, p1], r * 0.19, v=255, caps=False)
    for p, d in ((p0, -1), (p1, 1)):
        m.ellipse(p[0], p[1], r * 0.28, v=255)
        sx, sy = p[0] + d * ux * r * 0.16, p[1] + d * uy * r * 0.16
        m.poly([(sx + ux * r * 0.2 + nx * r * 0.095, sy + uy * r * 0.2 + ny * r * 0.095),
                (sx + ux * r * 0.2 - nx * r * 0.095, sy + uy * r * 0.2 - ny * r * 0.095),
                (sx - ux * r * 0.2 - nx * r * 0.095, sy - uy * r * 0.2 - ny * r * 0.095),
                (sx - ux * r * 0.2 + nx * r * 0.095, sy - uy * r * 0.2 + ny * r * 0.095)], v=0)


def scene_maintenance(rng, w=ERROR_W, h=ERROR_H):
    """The gate is shut for repairs: hazard paint, warning beacons, a welder's sparks."""
    y_, x_ = np.mgrid[0:h, 0:w].astype(np.float32)
    wall = vgrad(w, h, [(0, col("#1b1f24")), (0.6, col("#2a2f35")), (1.0, col("#16181b"))])
    wall *= (0.8 + 0.35 * fbm(rng, w, h, 90, 90, 6))[..., None]
    wall *= (1 - 0.3 * smoothstep(0.55, 0.8, fbm(rng, w, h, 8, 120, 4)))[..., None]
    img = wall
    seams = Mask(w, h)
    for sy in range(40, h, 120):
        seams.rect(0, sy, w, sy + 2)
    for sx in range(0, w, 170):
        seams.rect(sx, 0, sx + 2, h)
    paint(img, seams.arr() * 0.6, col("#0e1012"))
    # the gate, its hazard-painted frame and the plates of its leaves
    gx0, gx1, gy0, gy1 = 150, 874, 170, 556
    frame = Mask(w, h)
    frame.rect(gx0 - 26, gy0 - 26, gx1 + 26, gy1)
    fa = frame.arr()
    stripes = hazard(w, h, 22, 1.0)
    wear = smoothstep(0.5, 0.75, fbm(rng, w, h, 10, 10, 4))
    paint(img, fa, mix(mix(col("#15130f"), col("#d2a626"), stripes[..., None]), col("#3a3328"), wear[..., None] * 0.7)
          * (0.7 + 0.3 * smoothstep(gy1, gy0, y_))[..., None])
    gate = Mask(w, h)
    gate.rect(gx0, gy0, gx1, gy1)
    ga = gate.arr()
    steel = mix(col("#4a525c"), col("#262b31"), smoothstep(gy0, gy1, y_)[..., None])
    steel *= (0.85 + 0.25 * noise(rng, w, h, 120, 2)[..., None] + 0.1 * fbm(rng, w, h, 30, 30, 4)[..., None])
    rust = smoothstep(0.58, 0.8, fbm(rng, w, h, 7, 70, 5)) * smoothstep(0.4, 0.7, fbm(rng, w, h, 60, 60, 3))
    steel = mix(steel, col("#6a3a20"), rust[..., None] * 0.5)
    paint(img, ga, steel)
    lines = Mask(w, h)
    lines.rect(511, gy0, 513, gy1)
    for py in range(gy0 + 64, gy1, 64):
        lines.rect(gx0, py, gx1, py + 2)
    paint(img, lines.arr(), col("#101317"))
    hi = Mask(w, h)
    for py in range(gy0 + 66, gy1, 64):
        hi.rect(gx0, py, gx1, py + 1)
    add(img, hi.arr(), col("#9aa6b4"), 0.25)
    rv = Mask(w, h)
    for py in range(gy0 + 12, gy1, 32):
        for px in (gx0 + 12, 498, 526, gx1 - 12):
            rv.ellipse(px, py, 2.4)
    add(img, rv.arr(), col("#aab4c0"), 0.35)
    band = Mask(w, h)
    band.rect(gx0, 470, gx1, 512)
    paint(img, band.arr(), mix(col("#15130f"), col("#d8aa28"), stripes[..., None]) * (1 - wear * 0.4)[..., None])
    # the sign, hung on two chains
    chains = Mask(w, h)
    for cx in (430, 594):
        for cy in range(gy0 - 30, 250, 9):
            chains.ellipse(cx, cy, 2.2, 4.0)
            chains.ellipse(cx, cy, 0.9, 2.4, v=0)
    paint(img, chains.arr(), col("#8a9096"))
    sign = Mask(w, h)
    sign.poly([(512, 232), (636, 356), (512, 480), (388, 356)])
    sa = sign.arr()
    img *= (1 - blur(shift(sa, 6, 10), 8) * 0.6)[..., None]
    paint(img, sa, mix(col("#f2c230"), col("#c8901a"), smoothstep(232, 480, y_)[..., None]) *
          (0.9 + 0.15 * fbm(rng, w, h, 20, 20, 4))[..., None])
    inner = Mask(w, h)
    inner.poly([(512, 246), (622, 356), (512, 466), (402, 356)])
    inner.poly([(512, 256), (612, 356), (512, 456), (412, 356)], v=0)
    gear_wrench(inner, 512, 356, 50)
    paint(img, inner.arr(), col("#17130c"))
    # warning beacons sweeping their light across the wall
    for bx in (gx0 - 2, gx1 + 2):
        bm = Mask(w, h)
        bm.rect(bx - 14, gy0 - 58, bx + 14, gy0 - 28)
        bm.ellipse(bx, gy0 - 58, 14, 9)
        paint(img, bm.arr(), col("#ff8a1a"))
        add(img, radial(w, h, bx, gy0 - 48, 70, 50), col("#ff6a10"), 0.7)
        add(img, radial(w, h, bx, gy0 - 48, 8), col("#fff0b0"), 1.2)
    add(img, beam(w, h, gx0 - 2, gy0 - 48, math.radians(25), 0.14, 700, rng, soft=8), col("#ff8a2a"), 0.22)
    add(img, beam(w, h, gx1 + 2, gy0 - 48, math.radians(200), 0.14, 700, rng, soft=8), col("#ff8a2a"), 0.18)
    # cables sagging from the ceiling
    cab = Mask(w, h)
    wires(cab, (-10, 60), (330, 40), 60, 2.2)
    wires(cab, (640, 30), (1034, 70), 70, 2.6)
    wires(cab, (700, 20), (900, 10), 40, 1.6)
    cab.line([(780, 50), (776, 150), (770, 160)], 1.6, caps=False)
    paint(img, cab.arr(), col("#0b0c0e"))
    # the welder's spot and its sparks
    wx, wy = 770, 196
    sp = Mask(w, h, ss=2)
    for _ in range(70):
        vx_, vy_ = rng.normal(-0.6, 1.6), rng.uniform(-2.5, 0.3)
        t_end = rng.uniform(3, 12)
        pts = []
        for t in np.linspace(0, t_end, 9):
            pts.append((wx + vx_ * t * 4, wy + vy_ * t * 4 + 0.9 * t * t))
        if rng.random() < 0.5:
            pts = pts[-3:]
        sp.line(pts, rng.uniform(0.6, 1.3), v=int(rng.uniform(120, 255)), caps=False)
    spa = sp.arr()
    add(img, spa, col("#ffd890"), 1.3)
    add(img, blur(spa, 3), col("#ff8a2a"), 1.0)
    add(img, radial(w, h, wx, wy, 6), col("#ffffff"), 2.0)
    add(img, radial(w, h, wx, wy, 36, 30), col("#ffc070"), 0.45)
    add(img, radial(w, h, wx, wy, 240, 180), col("#ff9040"), 0.15)
    floor = (y_ >= gy1).astype(np.float32)
    paint(img, floor, mix(col("#1a1c1f"), col("#0a0b0c"), smoothstep(gy1, h, y_)[..., None]))
    refl = _reflect(np.clip(img - 0.35, 0, 1).mean(axis=2) * (y_ < gy1), gy1)
    add(img, blur(refl, 3) * floor * (0.5 + 0.5 * noise(rng, w, h, 2, 30)), col("#ffa050"), 0.6)
    add(img, fog(rng, w, h, 100, 560, cx=300, cy=60, strength=0.35), col("#8a7a6a"), 0.2)
    glow_pass(img, 0.7, 8, 0.4)
    out = finish(img, rng, vignette=0.55, edge=True, sat=1.0, contrast=0.25, shadows=(-0.01, 0.0, 0.03),
                 highlights=(0.04, 0.01, -0.03))
    wm = wordmark(0.6, seed=13)
    composite_premul(out, wm, int(w / 2 - wm.shape[1] / 2), int(74 - wm.shape[0] / 2))
    return np.clip(out, 0, 1)


SCENES = [
    ("preloader_1", scene_dead_city),
    ("preloader_2", scene_camp),
    ("preloader_3", scene_desert_road),
    ("preloader_4", scene_swamp),
    ("preloader_5", scene_industrial),
    ("preloader_6", scene_bunker),
    ("preloader_7", scene_mutants),
    ("preloader_8", scene_convoy),
    ("preloader_9", scene_night_raid),
    ("splash", scene_splash),
    ("error", scene_maintenance),
]


def render_preview(pic, logo, path):
    """The picture as the loading screen shows it on a 20:9 phone: logo, bar and hint under it."""
    sw, sh = 1379, 620
    canvas = Image.new("RGB", (sw, sh), (0, 0, 0))
    padx, pady = (sw - W) // 2, (sh - H) // 2
    canvas.paste(pic, (padx, pady))
    if logo is not None:
        canvas.paste(logo, (padx, pady + 147), logo)
    d = ImageDraw.Draw(canvas)
    d.rectangle([padx + 250, pady + 318, padx + 250 + int(747 * 0.62), pady + 322], fill=(255, 255, 255))
    font = ImageFont.truetype(os.path.join(FONT_DIR, "OpenSans-Bold.ttf"), 18)
    text = "СОБИРАЙТЕ РЕСУРСЫ В ЛАГЕРЕ, ЧТОБЫ УЛУЧШАТЬ ПОСТРОЙКИ"
    tw = d.textlength(text, font=font)
    d.text(((sw - tw) / 2, pady * 1.5 + 500 - 28), text, font=font, fill=(255, 255, 255))
    canvas.save(path)


EXPECTED = {
    "logo.png": ((LOGO_W, LOGO_H), "RGBA"),
    "splash.jpg": ((SPLASH_W, SPLASH_H), "RGB"),
    "error.jpg": ((ERROR_W, ERROR_H), "RGB"),
}
EXPECTED.update({"preloader_%d.jpg" % i: ((W, H), "RGB") for i in range(1, 10)})
EXPECTED.update({"check_on.png": ((CHECK_SIZE, CHECK_SIZE), "RGBA"),
                 "check_off.png": ((CHECK_SIZE, CHECK_SIZE), "RGBA")})
EXPECTED.update({"google_plus.png": ((GPLUS * UI, GPLUS * UI), "RGBA"),
                 "social_networks.png": ((SOCIAL_W * UI, SOCIAL_H * UI), "RGBA"),
                 "play_button.png": ((PLAY_TILE_W * UI, PLAY_TILE_H * UI), "RGB"),
                 "fraction_1.png": ((FRACTION_W * UI, FRACTION_H * UI), "RGBA"),
                 "fraction_2.png": ((FRACTION_W * UI, FRACTION_H * UI), "RGBA")})
EXPECTED.update({k + ".png": ((AVATAR * UI, AVATAR * UI), "RGBA") for k in AVATARS})
# Pictures with rounded corners or a halo: transparent corners, an opaque middle.
FRAMED = {"google_plus.png", "fraction_1.png", "fraction_2.png"} | {k + ".png" for k in AVATARS}


def draw_one(job):
    name, out_dir = job
    t = time.time()
    if name == "logo":
        path = os.path.join(out_dir, "logo.png")
        logo_image().save(path, optimize=True)
    elif name in ("check_on", "check_off"):
        path = os.path.join(out_dir, name + ".png")
        check_box_image(name == "check_on").save(path, optimize=True)
    elif name in SIGNIN_PICTURES:
        path = os.path.join(out_dir, name + ".png")
        SIGNIN_PICTURES[name]().save(path, optimize=True)
    elif name == "play_button":
        path = os.path.join(out_dir, name + ".png")
        play_button_tile().save(path, optimize=True)
    else:
        index = [n for n, _ in SCENES].index(name)
        fn = SCENES[index][1]
        # each picture has its own seed, so any subset draws the same pixels as a full run
        pic = to_image(fn(np.random.default_rng(1000 + index)))
        path = os.path.join(out_dir, name + ".jpg")
        pic.save(path, quality=JPEG_QUALITY, optimize=True, subsampling="4:2:0")
    return name, path, time.time() - t


def check(paths):
    """Sizes, modes and file sizes of what was written; a transparent margin on the logo."""
    bad = []
    for path in paths:
        fname = os.path.basename(path)
        size, mode = EXPECTED[fname]
        with Image.open(path) as im:
            if im.size != size or im.mode != mode:
                bad.append("%s: %s %s, expected %s %s" % (fname, im.size, im.mode, size, mode))
            if fname.startswith("check_"):
                a = np.asarray(im)[..., 3]
                if a[0, 0] != 0 or a[-1, -1] != 0 or a[CHECK_SIZE // 2, 2] < 250:
                    bad.append("%s: corners not transparent or rim not opaque" % fname)
            if fname in FRAMED:
                a = np.asarray(im)[..., 3]
                if a[0, 0] != 0 or a[-1, -1] != 0 or a[a.shape[0] // 2, a.shape[1] // 2] != 255:
                    bad.append("%s: corners not transparent or middle not opaque" % fname)
            if fname == "logo.png":
                a = np.asarray(im)[..., 3]
                if a[0, 0] != 0 or a[-1, -1] != 0 or a.max() < 250:
                    bad.append("logo.png: background not transparent or wordmark not opaque")
        if fname.endswith(".jpg") and os.path.getsize(path) > MAX_JPEG_BYTES:
            bad.append("%s: %d bytes, over %d" % (fname, os.path.getsize(path), MAX_JPEG_BYTES))
    return bad


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--out", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "pictures"))
    ap.add_argument("--only", nargs="*", help="names to draw, e.g. logo check_on preloader_3 splash error (default: all)")
    ap.add_argument("--preview", help="also write loading-screen previews (PNG) of the backgrounds into this folder")
    ap.add_argument("--jobs", type=int, default=min(8, os.cpu_count() or 1))
    args = ap.parse_args()
    names = ["logo", "check_on", "check_off", "play_button"] + list(SIGNIN_PICTURES) + [n for n, _ in SCENES]
    if args.only:
        unknown = [n for n in args.only if n not in names]
        if unknown:
            ap.error("unknown picture(s): %s (known: %s)" % (", ".join(unknown), ", ".join(names)))
        names = [n for n in names if n in args.only]
    os.makedirs(args.out, exist_ok=True)
    t0 = time.time()
    # the splash is the largest picture; starting it first keeps the wall time short
    jobs = sorted(((n, args.out) for n in names), key=lambda j: j[0] != "splash")
    if args.jobs > 1 and len(jobs) > 1:
        from concurrent.futures import ProcessPoolExecutor
        with ProcessPoolExecutor(max_workers=args.jobs) as pool:
            results = list(pool.map(draw_one, jobs))
    else:
        results = [draw_one(j) for j in jobs]
    for name, path, secs in results:
        print("%-12s %5.2fs %8d bytes  %s" % (name, secs, os.path.getsize(path), path))
    if args.preview:
        os.makedirs(args.preview, exist_ok=True)
        logo_path = os.path.join(args.out, "logo.png")
        logo = Image.open(logo_path).convert("RGBA") if os.path.exists(logo_path) else None
        for name, path, _ in results:
            if name.startswith("preloader_"):
                with Image.open(path) as pic:
                    render_preview(pic.convert("RGB"), logo, os.path.join(args.preview, name + "_preview.png"))
    bad = check([p for _, p, _ in results])
    print("total %.2fs, %d picture(s)%s" % (time.time() - t0, len(results), "" if not bad else ", FAILED:"))
    for b in bad:
        print("  " + b)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
