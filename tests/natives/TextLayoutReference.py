#!/usr/bin/python3
"""The reference the text natives are checked against: the same TrueType face rendered by Pillow
without smoothing, each glyph placed by this script's own reading of the layout rules (column lists,
"\\c" column steps, carriage-return breaks, wrapping at blanks, alignments 0, 1, 2 and any other;
newText's bitmap as measured, grown to hold every glyph drawn).

Reads JSON on standard input: {"face", "size", "widths": [256], "cases": [{"mode": "printAt" or
"newText", "text": [codes], "wrap", "align", "height", "gap", "extra", "x", "y", "width",
"bitmapHeight"}]}. For each case prints one line: the picture's width and height, then every ink
pixel as x:y.
"""

import json
import re
import sys

from PIL import Image, ImageDraw, ImageFont

BREAK = 13


def column_list(text):
    """(column widths, the text after the list); no list without its closing bracket."""
    if text[:3] != list(b"\\C(") or ord(")") not in text[3:]:
        return [], text
    close = text.index(ord(")"), 3)
    listed = bytes(text[3:close][:83]).decode("latin-1")
    widths = []
    for token in re.split(r"[ ,\t]+", listed):
        if token and len(widths) < 11:
            number = re.match(r"[+-]?\d*", token).group(0)
            widths.append(int(number) if number not in ("", "+", "-") else 0)
    return widths, text[close + 1:]


def column_step(text, i):
    return text[i] == ord("\\") and i + 1 < len(text) and text[i + 1] == ord("c")


def wrap(text, wrap_width, widths, new_text):
    """Blanks past the wrap width become breaks. For printAt the walk goes on at the break and
    breaks already there count as glyphs; for newText it goes on after the break, and breaks
    already there end lines (as wide as up to their last blank, when they have one)."""
    lines, total, blank, at_blank, i = [], 0, None, 0, 0
    while i < len(text):
        if column_step(text, i):
            i += 2
            continue
        if new_text and text[i] == BREAK:
            lines.append(at_blank if blank is not None else total)
            total, blank = 0, None
            i += 1
            continue
        if text[i] == 32 and i > 0:
            blank, at_blank = i, total
        total += widths[text[i]]
        if total > wrap_width and blank is not None:
            text[blank] = BREAK
            lines.append(at_blank)
            total, i, blank = 0, blank + 1 if new_text else blank, None
            continue
        i += 1
    lines.append(total)
    return lines


def start_of(line, lines, box, align, previous):
    width = lines[line] if line < len(lines) else 0
    if align == 0:
        return 0
    if align == 1:
        return int((box - width) / 2)  # C's division: towards zero
    if align == 2:
        return box - width
    return previous


def render(draw, font, case, text, box, lines, align, columns, widths):
    """Draws the glyphs (when draw is given) and gives the right and bottom edges of those drawn,
    counted from the text's origin."""
    x, y = case["x"], case["y"]
    right, bottom = 0, 0
    pen = start_of(0, lines, box, align, box) if align in (0, 1, 2) else box
    offset, line, column = 0, 0, 1
    end = columns[0] if columns else 0
    i = 0
    while i < len(text):
        code = text[i]
        if code == BREAK:
            offset += case["height"] + case["gap"]
            line += 1
            pen = start_of(line, lines, box, align, pen)
        elif column_step(text, i):
            i += 1
            if column < len(columns):
                pen = end
                end += columns[column]
                column += 1
        else:
            w = widths[code]
            if not columns or pen + w <= end:
                if draw:
                    draw.text((x + pen, y + offset), bytes([code]).decode("cp1252"), font=font, fill=1)
                right, bottom = max(right, pen + w), max(bottom, offset + case["height"])
            pen += w
        i += 1
    return right, bottom


def run_case(font, widths, case):
    columns, text = column_list(list(case["text"]))
    wrap_width, align = case["wrap"], case["align"]
    if case["mode"] == "printAt":
        lines, box = [], 0
        if wrap_width > 0:
            lines, box = wrap(text, wrap_width, widths, False), wrap_width
        else:
            align = 0
        size = (case["width"], case["bitmapHeight"])
    else:
        if wrap_width > 0:
            lines = wrap(text, wrap_width, widths, True)
            box = max(lines)
            height = len(lines) * case["height"] + (len(lines) - 1) * case["gap"]
        else:
            lines, align, height = [], 0, case["height"]
            box = sum(columns) if columns else sum(widths[c] for j, c in enumerate(text)
                                                   if not column_step(text, j) and not (j > 0 and column_step(text, j - 1)))
        # The bitmap holds every glyph drawn, where that reaches past the size measured.
        right, bottom = render(None, font, case, text, box, lines, align, columns, widths)
        size = (max(box, right) - min(case["extra"], 0), max(height, bottom))
    picture = Image.new("1", size, 0)
    render(ImageDraw.Draw(picture), font, case, text, box, lines, align, columns, widths)
    pixels = picture.load()
    ink = ["%d:%d" % (px, py) for py in range(size[1]) for px in range(size[0]) if pixels[px, py]]
    return " ".join(["%d %d" % size] + ink)


def main():
    job = json.load(sys.stdin)
    font = ImageFont.truetype(job["face"], job["size"])
    for case in job["cases"]:
        print(run_case(font, job["widths"], case))


if __name__ == "__main__":
    main()
