#!/usr/bin/env python3
"""Draws the program's bitmaps: the main tool bar strip (142), the counter
pane's image (209) and the program icon.  Run it here to renew the PNGs."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data", "bitmaps"))
from canvas import MAGENTA, Canvas  # noqa: E402

BLACK, GREY, DARK, WHITE = (20, 20, 20), (160, 160, 160), (90, 90, 90), (250, 250, 250)
YELLOW, BLUE, GREEN, RED = (235, 190, 40), (40, 80, 190), (30, 150, 50), (200, 40, 30)
PINK, ORANGE, CYAN = (240, 150, 170), (230, 120, 20), (40, 160, 200)


def chip(c, ox, x0=9, y0=6, x1=22, y1=17):
    for x in range(x0 + 1, x1, 3):
        c.fill(ox + x, y0 - 3, ox + x, y0 - 1, GREY)
        c.fill(ox + x, y1 + 1, ox + x, y1 + 3, GREY)
    c.fill(ox + x0, y0, ox + x1, y1, BLACK)
    c.disc(ox + x0 + 2, y0 + 2, 1, DARK)


def arrow_down(c, ox, x, y0, y1, col):
    c.fill(ox + x - 1, y0, ox + x + 1, y1 - 3, col)
    for i in range(4):
        c.fill(ox + x - 3 + i, y1 - 3 + i, ox + x + 3 - i, y1 - 3 + i, col)


def arrow_up(c, ox, x, y0, y1, col):
    c.fill(ox + x - 1, y0 + 3, ox + x + 1, y1, col)
    for i in range(4):
        c.fill(ox + x - i, y0 + i, ox + x + i, y0 + i, col)


def strip():
    c = Canvas(32 * 12, 24)
    # 0 Load: an open folder and an arrow into it
    o = 0
    c.fill(o + 5, 9, o + 26, 20, YELLOW)
    c.fill(o + 5, 7, o + 13, 9, YELLOW)
    c.frame(o + 5, 9, o + 26, 20, DARK)
    arrow_down(c, o, 16, 1, 14, GREEN)
    # 1 Save: a disk
    o = 32
    c.fill(o + 7, 2, o + 24, 21, BLUE)
    c.fill(o + 10, 2, o + 21, 9, WHITE)
    c.fill(o + 17, 3, o + 19, 8, DARK)
    c.fill(o + 10, 14, o + 21, 21, GREY)
    # 2 Device: a chip
    chip(c, 64)
    # 3 Read: a chip and an arrow out of it
    chip(c, 96, 4, 8, 17, 19)
    arrow_up(c, 96, 25, 2, 18, GREEN)
    # 4 Program: an arrow into a chip
    chip(c, 128, 4, 8, 17, 19)
    arrow_down(c, 128, 25, 2, 18, RED)
    # 5 Compare: two chips and an equal sign
    o = 160
    c.fill(o + 3, 5, o + 12, 18, BLACK)
    c.fill(o + 19, 5, o + 28, 18, BLACK)
    c.fill(o + 14, 9, o + 17, 10, ORANGE)
    c.fill(o + 14, 13, o + 17, 14, ORANGE)
    # 6 Blank Check: an empty chip outline and a check mark
    o = 192
    c.frame(o + 5, 5, o + 20, 18, BLACK)
    c.line(o + 18, 13, o + 22, 18, GREEN)
    c.line(o + 19, 13, o + 23, 18, GREEN)
    c.line(o + 22, 18, o + 29, 4, GREEN)
    c.line(o + 23, 18, o + 30, 4, GREEN)
    # 7 Erase Device: a chip under an eraser
    chip(c, 224, 4, 8, 17, 19)
    c.fill(224 + 19, 3, 224 + 28, 9, PINK)
    c.fill(224 + 19, 10, 224 + 28, 12, CYAN)
    # 8 Autoprogramming: a chip with a circular arrow
    o = 256
    chip(c, o, 10, 8, 21, 16)
    for x in range(4, 28):
        for y in range(1, 23):
            d = (x - 15.5) ** 2 + ((y - 12) * 1.35) ** 2
            if 12.5 ** 2 <= d <= 14.5 ** 2 and not (x > 22 and y < 12):
                c.put(o + x, y, ORANGE)
    c.fill(o + 24, 3, o + 29, 4, ORANGE)
    c.fill(o + 28, 3, o + 29, 8, ORANGE)
    # 9 Run script: a page with lines
    o = 288
    c.fill(o + 8, 2, o + 23, 21, WHITE)
    c.frame(o + 8, 2, o + 23, 21, DARK)
    for y in (6, 9, 12, 15, 18):
        c.fill(o + 11, y, o + 20 - (y % 4), y, BLUE)
    # 10 Options: a gear
    o = 320
    c.disc(o + 16, 12, 8, DARK)
    for dx, dy in ((0, -10), (0, 10), (-10, 0), (10, 0), (-7, -7), (7, 7), (-7, 7), (7, -7)):
        c.fill(o + 16 + dx - 1, 12 + dy - 1, o + 16 + dx + 1, 12 + dy + 1, DARK)
    c.disc(o + 16, 12, 3, MAGENTA)
    # 11 About: an "i" in a blue disc
    o = 352
    c.disc(o + 16, 12, 10, BLUE)
    c.fill(o + 15, 5, o + 17, 7, WHITE)
    c.fill(o + 15, 10, o + 17, 18, WHITE)
    c.save("142.png")


def counter():
    c = Canvas(32, 19)
    c.fill(2, 4, 13, 15, GREEN)
    c.frame(2, 4, 13, 15, DARK)
    c.line(4, 10, 7, 13, WHITE)
    c.line(7, 13, 12, 6, WHITE)
    c.save("209.png")


def icon():
    c = Canvas(48, 48)
    for x in range(14, 35, 4):
        c.fill(x, 4, x + 1, 9, GREY)
        c.fill(x, 38, x + 1, 43, GREY)
    c.fill(10, 10, 37, 37, BLACK)
    c.disc(15, 15, 2, DARK)
    c.fill(17, 20, 30, 22, ORANGE)
    c.fill(17, 26, 26, 28, ORANGE)
    c.save("zel.png")


strip()
counter()
icon()
