#!/usr/bin/python3
"""fontcan: makes a bitmap font for the text natives from a TrueType face.

usage: fontcan [-s size] [-c cangen] [-w folder] [-n numbers.txt] face.ttf out.can

Each Windows-1252 code 1..255 becomes one frame of animation 1 (frame c - 1 for code c): the glyph
rendered by Pillow without smoothing, ink as palette index 1 on the key 0, in a cell as high as the
face's ascent plus descent. The cell's left edge lies `origin` pixels left of the pen position, so
glyphs that reach left of their advance keep every pixel. Codes without a glyph get an empty cell
and width 0. The pictures are packed by cangen. The tool prints what a title passes to the natives (into the file -n names,
or on standard output):

    height <line height>
    origin <pixels left of the pen>
    widths <256 advance widths, code 0 first>
"""

import argparse
import os
import subprocess
import sys
import tempfile

from PIL import Image, ImageDraw, ImageFont

USAGE = "usage: fontcan [-s size] [-c cangen] [-w folder] [-n numbers.txt] face.ttf out.can\n"


class UsageError(Exception):
    pass


class Parser(argparse.ArgumentParser):
    def error(self, message):
        raise UsageError(message)


def character(code):
    """The character of a Windows-1252 code, or None where the code page has none or it is a control."""
    if code < 32 or code == 127:
        return None
    try:
        return bytes([code]).decode("cp1252")
    except UnicodeDecodeError:
        return None


def glyph_cells(font):
    """(advance width, ink picture or None) per code 0..255, the origin and the line height."""
    ascent, descent = font.getmetrics()
    height = ascent + descent
    glyphs = []
    origin = 0
    for code in range(256):
        ch = character(code)
        if ch is None:
            glyphs.append((0, ch))
            continue
        left = font.getbbox(ch)[0]
        origin = max(origin, -left)
        glyphs.append((int(round(font.getlength(ch))), ch))
    cells = []
    for advance, ch in glyphs:
        if ch is None:
            cells.append((0, None))
            continue
        right = max(advance, font.getbbox(ch)[2])
        cell = Image.new("1", (max(origin + right, 1), height), 0)
        ImageDraw.Draw(cell).text((origin, 0), ch, font=font, fill=1)
        cells.append((advance, cell))
    return cells, origin, height


def write_pgm(path, cell, width, height):
    """A PGM of palette indexes: 1 for ink, 0 (the key) elsewhere."""
    data = bytearray(width * height)
    if cell is not None:
        pixels = cell.load()
        for y in range(height):
            for x in range(width):
                data[y * width + x] = 1 if pixels[x, y] else 0
    with open(path, "wb") as out:
        out.write(b"P5\n%d %d\n255\n" % (width, height))
        out.write(bytes(data))


def main(argv):
    if argv == ["--help"]:
        sys.stdout.write(USAGE)
        return 0
    parser = Parser(add_help=False)
    parser.add_argument("-s", "--size", type=int, default=14)
    parser.add_argument("-c", "--cangen", default="cangen")
    parser.add_argument("-w", "--work")
    parser.add_argument("-n", "--numbers")
    parser.add_argument("face")
    parser.add_argument("out")
    try:
        args = parser.parse_args(argv)
        if args.size < 1:
            raise UsageError("the size must be at least 1")
    except UsageError as error:
        sys.stderr.write(USAGE + "fontcan: %s\n" % error)
        return 2
    try:
        font = ImageFont.truetype(args.face, args.size)
    except OSError as error:
        sys.stderr.write("fontcan: cannot read %s: %s\n" % (args.face, error))
        return 1
    cells, origin, height = glyph_cells(font)
    with tempfile.TemporaryDirectory(dir=args.work) as folder:
        pictures = []
        for code in range(1, 256):
            advance, cell = cells[code]
            width = cell.size[0] if cell is not None else 1
            path = os.path.join(folder, "%03d.pgm" % code)
            write_pgm(path, cell, width, height)
            pictures.append(path)
        made = subprocess.run([args.cangen, "-k", "0", "-x", str(origin), args.out] + pictures)
        if made.returncode != 0:
            sys.stderr.write("fontcan: cangen failed\n")
            return 1
    numbers = "height %d\norigin %d\nwidths %s\n" % (height, origin, " ".join(str(a) for a, _ in cells))
    if args.numbers:
        with open(args.numbers, "w") as out:
            out.write(numbers)
    else:
        sys.stdout.write(numbers)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
