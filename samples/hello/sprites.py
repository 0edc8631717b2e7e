#!/usr/bin/python3
"""sprites: makes the sample title's sprite animations with cangen.

usage: sprites.py cangen folder

wheel.can: eight 48 x 48 frames of a ring whose spoke turns by 45 degrees a frame, registration
point at the centre, link point 1 at the tip of the spoke on every frame. ball.can: one 13 x 13
frame of a ball, registration point and link point 1 at its centre. The pictures are grey levels
(8-bit cels, which can also be drawn blended); level 0 is the key.
"""

import math
import os
import subprocess
import sys

WHEEL = 48
RADIUS = 20
BALL = 13


def write_pgm(path, size, level_at):
    levels = bytes(level_at(x, y) for y in range(size) for x in range(size))
    with open(path, "wb") as out:
        out.write(b"P5 %d %d 255\n" % (size, size))
        out.write(levels)


def wheel_frame(angle):
    centre = (WHEEL - 1) / 2
    tip = (centre + RADIUS * math.cos(angle), centre + RADIUS * math.sin(angle))

    def level_at(x, y):
        distance = math.hypot(x - centre, y - centre)
        if RADIUS - 2 <= distance <= RADIUS + 1:
            return 170
        # The spoke: points within a pixel of the segment from the centre to the tip.
        dx, dy = tip[0] - centre, tip[1] - centre
        along = ((x - centre) * dx + (y - centre) * dy) / (dx * dx + dy * dy)
        if 0 <= along <= 1 and math.hypot(x - centre - along * dx, y - centre - along * dy) <= 1.2:
            return 255
        return 0

    return level_at, (round(tip[0]), round(tip[1]))


def ball_level(x, y):
    centre = (BALL - 1) / 2
    return 220 if math.hypot(x - centre, y - centre) <= centre else 0


def main(argv):
    if len(argv) != 3:
        sys.stderr.write("usage: sprites.py cangen folder\n")
        return 2
    cangen, folder = argv[1], argv[2]
    os.makedirs(folder, exist_ok=True)
    frames, links = [], []
    for f in range(8):
        level_at, (x, y) = wheel_frame(f * math.pi / 4)
        path = os.path.join(folder, "wheel-%d.pgm" % f)
        write_pgm(path, WHEEL, level_at)
        frames.append(path)
        links += ["-l", "%d:1:%d:%d" % (f, x, y)]
    centre = str(WHEEL // 2)
    subprocess.run([cangen, "-k", "0", "-x", centre, "-y", centre] + links
                   + [os.path.join(folder, "wheel.can")] + frames, check=True)
    ball = os.path.join(folder, "ball.pgm")
    write_pgm(ball, BALL, ball_level)
    middle = str(BALL // 2)
    subprocess.run([cangen, "-k", "0", "-x", middle, "-y", middle, "-l", "0:1:%s:%s" % (middle, middle),
                    os.path.join(folder, "ball.can"), ball], check=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
