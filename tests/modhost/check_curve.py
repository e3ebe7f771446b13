"""Renders `modhost plot` pictures to PNG and checks that the curve's pixels
lie where the detent mapping puts them: the flat stretch across the capture
zone at height P, the stretched sides, the ends at 0 and 1, the zone shaded
and the indicator strip marked across it. The frame and the strip are
read from the picture itself.

    check_curve.py MODHOST MODULE RSVG_CONVERT"""
import os
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree
import zlib

SVG = "{http://www.w3.org/2000/svg}"


class Frame:
    """The plotting frame and the indicator strip, from the picture's rects
    of class "frame" and "strip"."""

    def __init__(self, svg_text):
        boxes = {}
        for rect in ElementTree.fromstring(svg_text).iter(SVG + "rect"):
            if rect.get("class") in ("frame", "strip"):
                boxes[rect.get("class")] = [float(rect.get(k)) for k in ("x", "y", "width", "height")]
        if set(boxes) != {"frame", "strip"}:
            raise ValueError("the picture lacks its frame or its indicator strip")
        x, y, width, height = boxes["frame"]
        self.left, self.right, self.top, self.bottom = x, x + width, y, y + height
        _, y, _, height = boxes["strip"]
        self.strip_top, self.strip_bottom = y, y + height

    def column(self, h):
        return int(round(self.left + h * (self.right - self.left)))

    def height_of(self, y):
        return (self.bottom - y) / (self.bottom - self.top)


def read_png(path):
    """RGBA rows of an 8-bit RGB or RGBA PNG."""
    with open(path, "rb") as handle:
        data = handle.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG file"
    at, idat = 8, b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and colour in (2, 6) and interlace == 0, "unexpected PNG format"
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    channels = 4 if colour == 6 else 3
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = previous[i]
            c = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x * channels:x * channels + 3]) for x in range(width)])
        previous = line
    return rows


def is_curve(rgb):
    """The handle mapping's red, or the inverse's blue dashes that run
    inside it."""
    r, g, b = rgb
    return (r > 170 and g < 110 and b < 110) or (b > 120 and r < 150 and b > r + 30 and g < 190)


def is_zone(rgb):  # the capture zone's pale amber
    r, g, b = rgb
    return r > 240 and 215 < g < 245 and 160 < b < 200


def is_indicator(rgb):  # the strip's amber
    r, g, b = rgb
    return r > 200 and 140 < g < 190 and b < 60


def expected(handle, p, s):
    lower, upper = p - s, p + s
    if handle < lower:
        return p * (handle / lower)
    if handle > upper:
        return p + (1 - p) * ((handle - upper) / (1 - upper))
    return p


def check(modhost, module, rsvg, folder, p, s, problems):
    svg = os.path.join(folder, "curve_%g_%g.svg" % (p, s))
    png = svg[:-4] + ".png"
    subprocess.run([modhost, "plot", module, "--position", str(p), "--strength", str(s), "-o", svg], check=True)
    with open(svg, encoding="utf-8") as handle:
        text = handle.read()
    if "P = %g" % p not in text or "S = %g" % s not in text:
        problems.append("P %g, S %g: the title does not name them" % (p, s))
    subprocess.run([rsvg, "-o", png, svg], check=True)
    rows = read_png(png)
    frame = Frame(text)
    column, height_of = frame.column, frame.height_of
    left, right, top, bottom = frame.left, frame.right, frame.top, frame.bottom
    tolerance = 3.0 / (bottom - top)  # three pixels
    where = "P %g, S %g" % (p, s)
    lower, upper = p - s, p + s
    for i in range(1, 100):
        h = i / 100.0
        if abs(h - lower) < 0.015 or abs(h - upper) < 0.015:
            continue  # the corners: the line's width blurs them
        x = column(h)
        ys = [y for y in range(int(top) - 2, int(bottom) + 3) if is_curve(rows[y][x])]
        if not ys:
            problems.append("%s: no curve above handle %.2f" % (where, h))
            continue
        seen = height_of((min(ys) + max(ys)) / 2.0)
        want = expected(h, p, s)
        if abs(seen - want) > tolerance:
            problems.append("%s: handle %.2f drawn at %.3f, the mapping gives %.3f" % (where, h, seen, want))
        inside = lower <= h <= upper
        zone = is_zone(rows[int(top) + 5][x])
        if zone != inside:
            problems.append("%s: handle %.2f %s shaded as the zone" % (where, h, "not" if inside else "wrongly"))
        marked = is_indicator(rows[int((frame.strip_top + frame.strip_bottom) / 2)][x])
        if marked != inside:
            problems.append("%s: the indicator strip at handle %.2f reads %s" % (where, h, marked))
    # The ends: 0 at handle 0, 1 at handle 1, one pixel in from the frame.
    for x, end in ((int(left) + 1, 0.0), (int(right) - 1, 1.0)):
        h = (x - left) / (right - left)
        ys = [y for y in range(int(top) - 3, int(bottom) + 4) if is_curve(rows[y][x])]
        if not ys or abs(height_of((min(ys) + max(ys)) / 2.0) - expected(h, p, s)) > tolerance:
            problems.append("%s: the curve does not end at %g" % (where, end))


def main():
    modhost, module, rsvg = sys.argv[1:4]
    problems = []
    with tempfile.TemporaryDirectory(prefix="kx_plot_") as folder:
        for p, s in ((0.5, 0.1), (0.3, 0.15), (0.7, 0.05)):
            check(modhost, module, rsvg, folder, p, s, problems)
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
