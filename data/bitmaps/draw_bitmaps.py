#!/usr/bin/env python3
"""Draws the program's own button bitmaps as PNG files (no dependencies).

Each image is drawn on its transparent colour (magenta) from a few shapes:
filled rectangles, outlines and arrows.  Run from the source root:
    python3 data/bitmaps/draw_bitmaps.py data/bitmaps
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from canvas import Canvas as Image  # noqa: E402

BLACK = (0, 0, 0)
GREY = (128, 128, 128)
DARK = (64, 64, 64)
WHITE = (255, 255, 255)
RED = (200, 30, 30)
GREEN = (20, 140, 40)
BLUE = (30, 70, 200)
YELLOW = (230, 200, 40)


def chip(img, x0, y0, x1, y1):
    """A dark package with pins on both long sides and a pin-1 dot."""
    img.fill(x0, y0, x1, y1, DARK)
    img.set(x0 + 2, y0 + 1, WHITE)
    for y in range(y0 + 1, y1, 2):
        img.set(x0 - 1, y, GREY)
        img.set(x1 + 1, y, GREY)


def config_program():
    img = Image(20, 20)
    chip(img, 6, 10, 13, 18)
    img.varrow(10, 0, 9, RED, down=True)
    return img


def config_read():
    img = Image(20, 20)
    chip(img, 6, 10, 13, 18)
    img.varrow(10, 0, 9, GREEN, down=False)
    return img


def params_save():
    """A floppy disk."""
    img = Image(20, 20)
    img.fill(3, 3, 16, 16, BLUE)
    img.fill(6, 3, 13, 8, WHITE)
    img.fill(11, 4, 12, 7, DARK)
    img.fill(5, 11, 14, 16, (220, 220, 220))
    img.frame(3, 3, 16, 16, BLACK)
    return img


def params_load():
    """An open folder."""
    img = Image(20, 20)
    img.fill(2, 6, 8, 7, YELLOW)
    img.fill(2, 7, 15, 16, (200, 160, 30))
    for y in range(10, 17):
        d = y - 10
        img.fill(4 + d // 2, y, 17 + d // 2 - 3, y, YELLOW)
    img.frame(2, 7, 15, 16, DARK)
    return img


def params_defaults():
    """A chip with a reset mark: the library values."""
    img = Image(20, 20)
    chip(img, 4, 4, 11, 16)
    img.fill(13, 9, 18, 11, GREEN)
    img.fill(15, 7, 16, 13, GREEN)
    return img


def harrow(img, x0, x1, cy, c, right=True):
    """A horizontal arrow between x0 and x1, its head at x1 (right) or x0."""
    tip, base = (x1, x1 - 4) if right else (x0, x0 + 4)
    for x in range(x0, x1 + 1):
        if (right and x >= base) or (not right and x <= base):
            d = abs(x - tip)
            img.fill(x, cy - d, x, cy + d, c)
        else:
            img.fill(x, cy - 1, x, cy + 1, c)


def action_lines(img, x0, x1):
    """Three list rows: the action list."""
    for y in (4, 9, 14):
        img.fill(x0, y, x1, y + 2, GREY)
        img.fill(x0, y, x0 + 2, y + 2, BLUE)


def list_remove():
    img = Image(20, 20)
    action_lines(img, 11, 18)
    harrow(img, 1, 9, 10, RED, right=False)
    return img


def list_add():
    img = Image(20, 20)
    action_lines(img, 1, 8)
    harrow(img, 10, 18, 10, GREEN, right=True)
    return img


def list_down():
    img = Image(20, 20)
    img.fill(2, 3, 9, 5, GREY)
    img.fill(2, 14, 9, 16, GREY)
    img.varrow(14, 2, 17, BLUE, down=True)
    return img


def list_up():
    img = Image(20, 20)
    img.fill(2, 3, 9, 5, GREY)
    img.fill(2, 14, 9, 16, GREY)
    img.varrow(14, 2, 17, BLUE, down=False)
    return img


def script_params(c1=BLUE, c2=YELLOW, c3=DARK):
    """A page with a slider: the action's parameters."""
    img = Image(20, 20)
    img.fill(3, 2, 15, 17, WHITE)
    img.frame(3, 2, 15, 17, c3)
    for y in (6, 10, 14):
        img.fill(5, y, 13, y, c3)
    img.fill(7, 5, 8, 7, c1)
    img.fill(11, 9, 12, 11, c2)
    img.fill(6, 13, 7, 15, c1)
    return img


def script_params_disabled():
    return script_params(GREY, GREY, GREY)


def script_load():
    img = params_load()
    img.varrow(15, 0, 6, GREEN, down=True)
    return img


def script_save():
    return params_save()


def script_start():
    """A green triangle: run."""
    img = Image(20, 20)
    for x in range(5, 16):
        d = (15 - x) * 7 // 10
        img.fill(x, 10 - d, x, 10 + d, GREEN)
    return img


IMAGES = {
    179: params_save,
    180: params_load,
    182: params_defaults,
    185: config_program,
    186: config_read,
    192: list_remove,
    193: list_add,
    194: list_down,
    195: list_up,
    218: script_params,
    221: script_params_disabled,
    223: script_load,
    224: script_save,
    225: script_start,
}


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "data/bitmaps"
    os.makedirs(out, exist_ok=True)
    for ident, draw in IMAGES.items():
        with open(os.path.join(out, "%d.png" % ident), "wb") as f:
            f.write(draw().png())


if __name__ == "__main__":
    main()
