#!/usr/bin/env python3
"""Draws the game's two pictures and writes them as 8-bit Windows DIBs.

b1.bmp  200 x 209  a skull and crossbones, light grey on near-black
b2.bmp  450 x 450  a revolver on a jagged starburst outline, grey on near-black

The shapes are vector paths painted back to front at a few samples per pixel;
each pixel's average brightness is then matched to the nearest of the
picture's sixteen greys, which gives soft edges and shading within a fixed
colour table. Run it from anywhere (Python 3, standard library only):

    python3 resources/pictures/make_pictures.py

It rewrites b1.bmp and b2.bmp beside itself; never edit those by hand.
"""

import math
import os
import random
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

# Entries 0-9 and 246-255 of every picture: the Windows static colours.
STATIC_LOW = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128),
              (128, 0, 128), (0, 128, 128), (192, 192, 192), (192, 220, 192),
              (166, 202, 240)]
STATIC_HIGH = [(255, 251, 240), (160, 160, 164), (128, 128, 128), (255, 0, 0),
               (0, 255, 0), (255, 255, 0), (0, 0, 255), (255, 0, 255),
               (0, 255, 255), (255, 255, 255)]

# Entries 10-25, darkest first.
B1_GREYS = [(4, 2, 4), (28, 22, 28), (44, 42, 44), (60, 58, 60), (76, 74, 76),
            (92, 90, 92), (108, 106, 108), (124, 122, 124), (140, 138, 140),
            (156, 154, 156), (172, 170, 172), (188, 186, 188), (204, 202, 204),
            (220, 218, 220), (236, 234, 236), (252, 250, 252)]
B2_GREYS = [(1, 0, 1), (8, 7, 8), (9, 9, 9), (17, 17, 17), (27, 27, 27),
            (33, 33, 33), (40, 40, 40), (53, 53, 53), (55, 54, 55), (69, 70, 69),
            (77, 77, 77), (81, 79, 81), (97, 97, 97), (117, 117, 117),
            (136, 136, 136), (192, 192, 192)]


def colour_table(greys):
    # Entries 26-245 repeat black, a colour the table already holds, so the
    # display table built from the pictures gains nothing from them.
    return STATIC_LOW + greys + [(0, 0, 0)] * 220 + STATIC_HIGH


class Canvas:
    """A brightness raster at ss x ss samples per pixel, painted back to front."""

    def __init__(self, width, height, ss, background):
        self.w, self.h, self.ss = width, height, ss
        self.sw, self.sh = width * ss, height * ss
        self.buf = bytearray([background]) * (self.sw * self.sh)

    def fill(self, polygons, value):
        """Fills one or more closed polygons (lists of (x, y) in pixels) with
        the even-odd rule, so a ring is its outer and inner outline."""
        edges = []
        ymin, ymax = float("inf"), float("-inf")
        for poly in polygons:
            n = len(poly)
            for i in range(n):
                (x0, y0), (x1, y1) = poly[i], poly[(i + 1) % n]
                if y0 == y1:
                    continue
                if y0 > y1:
                    x0, y0, x1, y1 = x1, y1, x0, y0
                edges.append((y0 * self.ss, y1 * self.ss, x0 * self.ss,
                              (x1 - x0) / (y1 - y0)))
                ymin, ymax = min(ymin, y0), max(ymax, y1)
        if not edges:
            return
        run = bytes([value])
        r0 = max(0, int(ymin * self.ss))
        r1 = min(self.sh, int(math.ceil(ymax * self.ss)) + 1)
        for row in range(r0, r1):
            yc = row + 0.5
            xs = sorted(ex + (yc - ey0) * slope
                        for ey0, ey1, ex, slope in edges if ey0 <= yc < ey1)
            base = row * self.sw
            for i in range(0, len(xs) - 1, 2):
                a = max(0, int(math.ceil(xs[i] - 0.5)))
                b = min(self.sw, int(math.ceil(xs[i + 1] - 0.5)))
                if b > a:
                    self.buf[base + a:base + b] = run * (b - a)

    def stroke(self, points, width, value, closed=False):
        """A line of the given width through the points, with round joins."""
        pts = list(points) + ([points[0]] if closed else [])
        r = width / 2.0
        for (x0, y0), (x1, y1) in zip(pts, pts[1:]):
            dx, dy = x1 - x0, y1 - y0
            length = math.hypot(dx, dy) or 1.0
            nx, ny = -dy / length * r, dx / length * r
            self.fill([[(x0 + nx, y0 + ny), (x1 + nx, y1 + ny),
                        (x1 - nx, y1 - ny), (x0 - nx, y0 - ny)]], value)
        for x, y in pts:
            self.fill([ellipse(x, y, r, r, 16)], value)

    def brightness(self):
        """Each pixel's average sample brightness, row by row."""
        ss, sw = self.ss, self.sw
        out = []
        for y in range(self.h):
            rows = [self.buf[(y * ss + k) * sw:(y * ss + k + 1) * sw] for k in range(ss)]
            line = []
            for x in range(self.w):
                total = 0
                for r in rows:
                    total += sum(r[x * ss:(x + 1) * ss])
                line.append(total / (ss * ss))
            out.append(line)
        return out


def ellipse(cx, cy, rx, ry, n=96, start=0.0, end=2 * math.pi):
    if end - start >= 2 * math.pi:
        return [(cx + rx * math.cos(start + 2 * math.pi * i / n),
                 cy + ry * math.sin(start + 2 * math.pi * i / n)) for i in range(n)]
    return [(cx + rx * math.cos(start + (end - start) * i / n),
             cy + ry * math.sin(start + (end - start) * i / n)) for i in range(n + 1)]


def bezier(p0, p1, p2, p3, n=16):
    out = []
    for i in range(n + 1):
        t = i / n
        u = 1 - t
        out.append((u * u * u * p0[0] + 3 * u * u * t * p1[0] + 3 * u * t * t * p2[0] + t * t * t * p3[0],
                    u * u * u * p0[1] + 3 * u * u * t * p1[1] + 3 * u * t * t * p2[1] + t * t * t * p3[1]))
    return out


def path(start, *curves):
    """A closed outline: a start point, then ('L', p) lines and ('C', c1, c2, p) curves."""
    pts = [start]
    for seg in curves:
        if seg[0] == "L":
            pts.append(seg[1])
        else:
            pts.extend(bezier(pts[-1], seg[1], seg[2], seg[3])[1:])
    return pts


def transformed(points, angle_deg, scale, ox, oy):
    a = math.radians(angle_deg)
    c, s = math.cos(a) * scale, math.sin(a) * scale
    return [(ox + x * c - y * s, oy + x * s + y * c) for x, y in points]


def quantise(brightness, greys, entries):
    """Each brightness to the entry of the nearest grey."""
    levels = [(sum(g) / 3.0, e) for g, e in zip(greys, entries)]
    lookup = []
    for v in range(256):
        lookup.append(min(levels, key=lambda le: (abs(le[0] - v), le[1]))[1])
    return [[lookup[min(255, int(round(v)))] for v in row] for row in brightness]


def write_dib(filename, width, height, table, rows):
    stride = (width + 3) & ~3
    pixels = bytearray()
    for row in reversed(rows):  # bottom-up
        pixels += bytes(row) + bytes(stride - width)
    offset = 14 + 40 + 256 * 4
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 0, len(pixels),
                       2835, 2835, 256, 0)
    quads = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in table)
    with open(filename, "wb") as f:
        f.write(header + info + quads + pixels)


# ---------------------------------------------------------------- the skull

def shaded_ellipse(c, cx, cy, rx, ry, dark, light, steps, lx=-0.35, ly=-0.4):
    """An ellipse lit from the upper left: nested ellipses that shrink
    towards the highlight and brighten as they go."""
    for i in range(steps):
        t = i / steps
        k = 1.0 - t * 0.85
        c.fill([ellipse(cx + lx * rx * t, cy + ly * ry * t, rx * k, ry * k)],
               int(dark + (light - dark) * t))


def bone(c, x0, y0, x1, y1):
    dx, dy = x1 - x0, y1 - y0
    length = math.hypot(dx, dy)
    ux, uy = dx / length, dy / length
    nx, ny = -uy, ux
    # Knuckles: two round lobes at each end, either side of the shaft.
    for ex, ey, sgn in ((x0, y0, 1), (x1, y1, -1)):
        for side in (-1, 1):
            kx = ex + nx * side * 8.5 - ux * sgn * 2
            ky = ey + ny * side * 8.5 - uy * sgn * 2
            shaded_ellipse(c, kx, ky, 10.5, 10.5, 120, 246, 8)
    # The shaft, darker at its edges than along its middle.
    for w, v in ((15, 110), (12, 150), (8, 190), (4, 228), (1.6, 250)):
        off = (15 - w) * 0.12
        c.stroke([(x0 + ux * 6 - nx * off, y0 + uy * 6 - ny * off),
                  (x1 - ux * 6 - nx * off, y1 - uy * 6 - ny * off)], w, v)


def draw_b1():
    c = Canvas(200, 209, 4, 4)
    bone(c, 27, 126, 174, 190)
    bone(c, 174, 126, 27, 190)
    # A dark outline keeps the skull apart from the bones behind it.
    cranium = [(100 + 67 * math.cos(a), 80 + 64 * math.sin(a))
               for a in (2 * math.pi * i / 120 for i in range(120))]
    jaw = path((58, 108), ("C", (58, 135), (66, 160), (100, 161)),
               ("C", (134, 160), (142, 135), (142, 108)))
    c.fill([cranium], 12)
    c.fill([jaw], 12)
    shaded_ellipse(c, 100, 80, 63, 60, 118, 250, 16)
    # Cheeks and jaw, shaded down towards the chin.
    for i, v in enumerate((150, 176, 200, 220)):
        s = 1.0 - i * 0.12
        c.fill([path((100 - 40 * s, 104), ("C", (100 - 40 * s, 130 - i * 2), (100 - 32 * s, 156 - i * 3),
                                           (100, 157 - i * 3)),
                     ("C", (100 + 32 * s, 156 - i * 3), (100 + 40 * s, 130 - i * 2), (100 + 40 * s, 104)))], v)
    # Cheekbones catch the light.
    c.fill([ellipse(66, 112, 13, 7)], 206)
    c.fill([ellipse(134, 112, 13, 7)], 200)
    # Eye sockets: dark hollows with a lit rim beneath.
    for ex in (74, 126):
        c.fill([ellipse(ex, 94, 20, 17)], 150)
        c.fill([ellipse(ex, 91, 18, 16)], 36)
        c.fill([ellipse(ex - 2, 88, 12, 10)], 6)
    # The nose: an upside-down heart.
    c.fill([path((100, 104), ("C", (96, 110), (89, 120), (92, 126)), ("L", (100, 122)),
                 ("L", (108, 126)), ("C", (111, 120), (104, 110), (100, 104)))], 10)
    # Teeth: a row of blocks with dark gaps, the mouth's shadow behind them.
    c.fill([path((70, 133), ("C", (80, 129), (120, 129), (130, 133)), ("L", (128, 149)),
                 ("C", (116, 151), (84, 151), (72, 149)))], 20)
    for i in range(7):
        x = 73 + i * 8
        top = 133 - (3 if 1 <= i <= 5 else 1)
        c.fill([path((x + 1, top), ("L", (x + 7, top)), ("L", (x + 7, 148)), ("L", (x + 1, 148)))], 214)
        c.fill([[(x + 2, top + 1), (x + 4, top + 1), (x + 4, top + 6), (x + 2, top + 6)]], 246)
    c.stroke([(72, 141), (128, 141)], 1.2, 30)
    # A crack in the crown.
    c.stroke([(112, 24), (108, 34), (115, 42), (110, 52)], 1.6, 70)
    return c


# ------------------------------------------------------------ the revolver

def draw_b2():
    c = Canvas(450, 450, 3, 1)
    rnd = random.Random(1999)
    spikes = 23
    star = []
    for i in range(spikes * 2):
        a = 2 * math.pi * i / (spikes * 2) - math.pi / 2 + rnd.uniform(-0.05, 0.05)
        r = rnd.uniform(190, 218) if i % 2 == 0 else rnd.uniform(118, 150)
        star.append((225 + r * math.cos(a), 225 + r * math.sin(a)))
    c.fill([star], 14)
    inner = [(225 + (x - 225) * 0.9, 225 + (y - 225) * 0.9) for x, y in star]
    c.fill([inner], 24)
    c.stroke(star, 7, 80, closed=True)
    c.stroke(star, 2.5, 132, closed=True)
    c.stroke(inner, 1.5, 52, closed=True)

    def place(points):
        return transformed(points, -10, 1.08, 236, 236)

    def part(points, value, edge=False):
        if edge:  # a dark edge keeps the part off what lies behind it
            c.stroke(place(points), 4, 6, closed=True)
        c.fill([place(points)], value)

    def parts(polys, value):
        c.fill([place(p) for p in polys], value)

    def line(points, width, value):
        c.stroke(place(points), width, value)

    def rect(x0, y0, x1, y1):
        return [(x0, y0), (x1, y0), (x1, y1), (x0, y1)]

    # Grip: raked back under the hammer, a wooden panel with chequering and a screw.
    grip = path((-60, -6), ("C", (-52, 40), (-80, 90), (-104, 124)),
                ("C", (-120, 134), (-150, 128), (-162, 114)),
                ("C", (-150, 60), (-120, 10), (-104, -30)))
    part(grip, 70, edge=True)
    panel = path((-72, 8), ("C", (-68, 44), (-88, 86), (-106, 110)),
                 ("C", (-118, 118), (-136, 116), (-146, 106)),
                 ("C", (-134, 62), (-112, 22), (-98, -2)))
    part(panel, 97)
    for gy in range(0, 120, 5):
        for gx in range(-150, -60, 5):
            px, py = gx + (gy // 5 % 2) * 2.5, gy
            if point_in(panel, px, py) and point_in(panel, px + 3, py) and point_in(panel, px - 3, py):
                part([(px, py - 1.8), (px + 1.8, py), (px, py + 1.8), (px - 1.8, py)], 50)
    part(ellipse(-110, 62, 6, 6, 24), 150)
    line([(-114, 62), (-106, 62)], 1.5, 40)
    # Back strap and butt cap.
    line(path((-104, -30), ("C", (-120, 10), (-150, 60), (-162, 114))), 3, 130)
    line(path((-104, 124), ("C", (-120, 134), (-150, 128), (-162, 114))), 4, 118)
    # Trigger guard: a ring.
    c.stroke(place(ellipse(-16, 44, 33, 27)), 3, 6, closed=True)
    parts([ellipse(-16, 44, 33, 27), ellipse(-16, 42, 25, 19)], 120)
    line(ellipse(-16, 44, 31, 25, 48, math.pi * 1.05, math.pi * 1.7), 2, 190)
    # Trigger.
    part(path((-12, 24), ("C", (-2, 34), (-6, 52), (-22, 60)), ("C", (-14, 48), (-16, 36), (-22, 24))), 150)
    # Frame.
    frame = [(-78, -48), (24, -48), (28, -14), (20, 26), (-30, 28), (-64, 8), (-100, -22), (-94, -40)]
    part(frame, 100, edge=True)
    part([(-74, -44), (20, -44), (22, -36), (-72, -36)], 150)
    # Hammer with its spur.
    part(path((-70, -44), ("L", (-84, -62)), ("C", (-98, -74), (-110, -70), (-108, -62)),
              ("L", (-88, -44)), ("L", (-80, -28))), 120, edge=True)
    line([(-88, -58), (-100, -64)], 1.5, 190)
    # Cylinder with its flutes.
    part([(-56, -42), (14, -42), (18, -36), (18, 16), (14, 22), (-56, 22), (-60, 16), (-60, -36)], 128,
         edge=True)
    for fy, v in ((-34, 160), (-14, 150), (6, 130)):
        part(rect(-50, fy, 8, fy + 8), 60)
        part(rect(-50, fy + 6, 8, fy + 8), v)
    part(rect(-56, -42, 14, -38), 200)
    line([(-60, 20), (18, 20)], 1.5, 50)
    # Barrel with the rib on top, the front sight and the ejector rod beneath.
    part([(18, -48), (196, -48), (198, -36), (198, -18), (196, -14), (18, -14)], 118, edge=True)
    part([(18, -40), (196, -40), (197, -34), (18, -34)], 185)
    part([(18, -20), (197, -20), (196, -14), (18, -14)], 80)
    part([(22, -48), (190, -48), (190, -40), (22, -40)], 140)
    part([(22, -48), (190, -48), (190, -46), (22, -46)], 210)
    part([(176, -56), (188, -56), (190, -48), (172, -48)], 150)
    part([(24, -14), (150, -14), (156, -9), (150, -4), (24, -4)], 95)
    line([(30, -9), (148, -9)], 1.5, 150)
    part(ellipse(196, -27, 3, 7, 16), 20)
    # Screws on the frame.
    for sx, sy in ((-40, 12), (4, 8)):
        part(ellipse(sx, sy, 3.5, 3.5, 16), 180)
        line([(sx - 3, sy), (sx + 3, sy)], 1, 60)
    return c


def point_in(poly, x, y):
    inside = False
    n = len(poly)
    for i in range(n):
        (x0, y0), (x1, y1) = poly[i], poly[(i + 1) % n]
        if (y0 > y) != (y1 > y) and x < x0 + (y - y0) * (x1 - x0) / (y1 - y0):
            inside = not inside
    return inside


def main():
    b1 = draw_b1()
    write_dib(os.path.join(HERE, "b1.bmp"), 200, 209, colour_table(B1_GREYS),
              quantise(b1.brightness(), B1_GREYS, range(10, 26)))
    b2 = draw_b2()
    # The lightest grey is drawn with static entry 7, which is the same colour.
    entries = list(range(10, 25)) + [7]
    write_dib(os.path.join(HERE, "b2.bmp"), 450, 450, colour_table(B2_GREYS),
              quantise(b2.brightness(), B2_GREYS, entries))


if __name__ == "__main__":
    main()
