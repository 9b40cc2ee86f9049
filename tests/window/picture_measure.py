"""picture_measure.py - how crisp and how true a screenshot of the text screen is.

Pictures are (width, height, rgb) with rgb the bytes of the pixels, row by
row, three a pixel.

    edge_spread(picture)     walks every row and every column; wherever a run of
                             pure background (black) meets a run of pure
                             foreground (the text's grey, 170), counts the
                             blended pixels between them. Gives the edges found,
                             the blended pixels per edge (0 for nearest
                             neighbour) and the share of the lit pixels that
                             are the pure grey.
    area_rmse(native, shot)  the root mean square, in grey levels, of the shot
                             against the ideal picture at its size: the native
                             picture area-sampled onto the shot's pixel grid
                             (each pixel the coverage-weighted mean of the
                             native pixels under it), the best any scaler can do.
"""
import re
import subprocess

BACKGROUND = 0
FOREGROUND = 170

# An edge: a pure pixel, any blended ones, a pure pixel of the other kind.
# Looked for at every position, so neighbouring edges share their pixels.
_EDGE = re.compile(rb"(?=(\x00\x02*\x01|\x01\x02*\x00))")


def read_rgb(path):
    """A PNG (or any picture ImageMagick reads) as (width, height, rgb)."""
    size = subprocess.run(["identify", "-format", "%w %h", path], capture_output=True, text=True, timeout=20,
                          check=True).stdout.split()
    rgb = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True, timeout=60,
                         check=True).stdout
    return int(size[0]), int(size[1]), rgb


def is_grey(picture):
    """Every pixel has red, green and blue equal."""
    rgb = picture[2]
    return rgb[0::3] == rgb[1::3] == rgb[2::3]


def edge_spread(picture):
    width, height, rgb = picture
    table = bytes(0 if v == BACKGROUND else 1 if v == FOREGROUND else 2 for v in range(256))
    kinds = rgb[1::3].translate(table)
    lines = [kinds[y * width:(y + 1) * width] for y in range(height)]
    lines += [kinds[x::width] for x in range(width)]
    edges = blended = 0
    for line in lines:
        for match in _EDGE.finditer(line):
            edges += 1
            blended += len(match.group(1)) - 2
    pure, blends = kinds.count(1), kinds.count(2)
    return {"edges": edges, "blended per edge": blended / edges if edges else None,
            "pure share": pure / (pure + blends) if pure + blends else None}


def _coverage(source, output):
    """For each output pixel, the source pixels under it and the share of it each covers."""
    scale = source / output
    table = []
    for o in range(output):
        start, end = o * scale, (o + 1) * scale
        row, s = [], int(start)
        while s < end and s < source:
            covered = min(end, s + 1) - max(start, s)
            if covered > 0:
                row.append((s, covered / scale))
            s += 1
        table.append(row)
    return table


def area_rmse(native, shot):
    native_width, native_height, native_rgb = native
    width, height, shot_rgb = shot
    across, down = _coverage(native_width, width), _coverage(native_height, height)
    source = [native_rgb[1 + 3 * y * native_width:3 * (y + 1) * native_width:3] for y in range(native_height)]
    widened = [[sum(row[s] * w for s, w in taps) for taps in across] for row in source]
    error = 0.0
    for y in range(height):
        ideal = [0.0] * width
        for s, w in down[y]:
            line = widened[s]
            ideal = [a + b * w for a, b in zip(ideal, line)]
        got = shot_rgb[1 + 3 * y * width:3 * (y + 1) * width:3]
        error += sum((g - i) * (g - i) for g, i in zip(got, ideal))
    return (error / (width * height)) ** 0.5
