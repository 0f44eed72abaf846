#!/usr/bin/env python3
"""Usage: xpm_to_svg.py IMAGE.xpm OUTPUT.svg

Draws a text image (XPM) as a scalable picture: one square per pixel, runs of a colour on a
row joined into one rectangle, and the background that touches the border left transparent,
so the application's own artwork becomes its desktop icon at any size."""
import re
import sys


def read_xpm(path):
    strings = re.findall(r'"((?:[^"\\]|\\.)*)"', open(path, encoding="utf-8").read())
    width, height, ncolors, cpp = (int(v) for v in strings[0].split()[:4])
    colors = {}
    for line in strings[1:1 + ncolors]:
        key, spec = line[:cpp], line[cpp:].split()
        value = spec[spec.index("c") + 1]
        colors[key] = None if value.lower() == "none" else value
    rows = [[row[x * cpp:(x + 1) * cpp] for x in range(width)]
            for row in strings[1 + ncolors:1 + ncolors + height]]
    if len(rows) != height or any(len(r) != width for r in rows):
        sys.exit(f"{path}: the pixel rows do not match {width} x {height}")
    return width, height, colors, rows


def transparent_background(width, height, rows):
    """The pixels of the corner's colour reachable from the border."""
    background = rows[0][0]
    seen = set()
    todo = [(x, y) for x in range(width) for y in (0, height - 1)]
    todo += [(x, y) for y in range(height) for x in (0, width - 1)]
    while todo:
        x, y = todo.pop()
        if (x, y) in seen or not (0 <= x < width and 0 <= y < height):
            continue
        if rows[y][x] != background:
            continue
        seen.add((x, y))
        todo += [(x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)]
    return seen


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    width, height, colors, rows = read_xpm(sys.argv[1])
    clear = transparent_background(width, height, rows)
    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
           f'viewBox="0 0 {width} {height}" shape-rendering="crispEdges">']
    for y, row in enumerate(rows):
        x = 0
        while x < width:
            end = x + 1
            while end < width and row[end] == row[x] and (end, y) not in clear:
                end += 1
            if (x, y) not in clear and colors[row[x]] is not None:
                out.append(f'<rect x="{x}" y="{y}" width="{end - x}" height="1" '
                           f'fill="{colors[row[x]]}"/>')
            x = end
    out.append("</svg>")
    with open(sys.argv[2], "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")


main()
