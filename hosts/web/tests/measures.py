"""measures.py - how crisp and how true a scaled picture of text is.

    edge_spread(shot, background, foreground)
        Walks every row and every column of an RGB shot; wherever a run of pure
        background meets a run of pure foreground, counts the blended pixels
        between them. Nearest neighbour gives 0; one linear step after a
        whole-number enlargement gives at most 1; plain bilinear about 2.
    area_error(native, shot)
        The ideal picture at the shot's size is the native one area-sampled onto
        the shot's pixel grid: each output pixel the coverage-weighted mean of the
        source pixels under it, the best any scaler can do. Gives the root mean
        square and the largest difference from it, in grey levels of 0..255 (the
        green channel). Nearest neighbour at a fractional scale moves edges by up
        to a pixel and errs by 10 or more; plain bilinear blurs; the sharp way
        comes within a few levels.
    nearest(native, width, height)
        The native picture enlarged by whole numbers, nearest neighbour.
    sharp(native, width, height)
        What the sharp rule gives, computed here from its definition: nearest
        neighbour by the smallest whole numbers that reach width x height, then
        one bilinear step (sampling at pixel centres, edges clamped) to that size.
"""
import math

import numpy


def _kinds(shot, background, foreground):
    """0 background, 1 foreground, 2 anything else, per pixel."""
    is_background = numpy.all(shot == numpy.array(background, dtype=shot.dtype), axis=2)
    is_foreground = numpy.all(shot == numpy.array(foreground, dtype=shot.dtype), axis=2)
    return numpy.where(is_background, 0, numpy.where(is_foreground, 1, 2)).astype(numpy.int8)


def _edges_along_rows(kinds):
    """Blended pixels between each pure background and pure foreground pair of runs, row by row."""
    gaps = []
    for row in kinds:
        pure = numpy.flatnonzero(row != 2)
        if pure.size < 2:
            continue
        changes = row[pure[1:]] != row[pure[:-1]]
        gaps.append(pure[1:][changes] - pure[:-1][changes] - 1)
    return numpy.concatenate(gaps) if gaps else numpy.zeros(0, dtype=numpy.int64)


def edge_spread(shot, background=(0, 0, 0), foreground=(170, 170, 170)):
    kinds = _kinds(shot, background, foreground)
    gaps = numpy.concatenate([_edges_along_rows(kinds), _edges_along_rows(kinds.T)])
    pure = int(numpy.count_nonzero(kinds == 1))
    blended = int(numpy.count_nonzero(kinds == 2))
    return {
        "edges": int(gaps.size),
        "blended_per_edge": float(gaps.mean()) if gaps.size else None,
        "most_blended": int(gaps.max()) if gaps.size else None,
        "pure_share": pure / (pure + blended) if pure + blended else None,
    }


def _taps(rows):
    """Per output pixel, lists of (source, weight) as two arrays padded with weight 0."""
    width = max(len(row) for row in rows)
    sources = numpy.zeros((len(rows), width), dtype=numpy.int64)
    weights = numpy.zeros((len(rows), width))
    for output, row in enumerate(rows):
        for tap, (source, weight) in enumerate(row):
            sources[output, tap], weights[output, tap] = source, weight
    return sources, weights


def _resample(picture, vertical, horizontal):
    """A grey picture resampled by tap tables, down then across."""
    sources, weights = vertical
    down = (picture[sources] * weights[:, :, None]).sum(axis=1)
    sources, weights = horizontal
    return (down[:, sources] * weights[None, :, :]).sum(axis=2)


def _area_taps(source_size, output_size):
    """How much of each source pixel each output pixel covers."""
    scale = source_size / output_size
    rows = []
    for output in range(output_size):
        begin, end = output * scale, (output + 1) * scale
        row = []
        for source in range(int(begin), min(source_size, math.ceil(end))):
            overlap = min(end, source + 1) - max(begin, source)
            if overlap > 0:
                row.append((source, overlap / scale))
        rows.append(row)
    return _taps(rows)


def area_error(native, shot):
    source = native[:, :, 1].astype(numpy.float64)
    got = shot[:, :, 1].astype(numpy.float64)
    ideal = _resample(source, _area_taps(source.shape[0], got.shape[0]), _area_taps(source.shape[1], got.shape[1]))
    difference = got - ideal
    return {"rmse": float(numpy.sqrt(numpy.mean(difference ** 2))), "largest": float(numpy.abs(difference).max())}


def nearest(native, width, height):
    kx, ky = width // native.shape[1], height // native.shape[0]
    return numpy.repeat(numpy.repeat(native, ky, axis=0), kx, axis=1)


def _sharp_taps(source_size, output_size):
    """Nearest neighbour by the smallest whole k reaching output_size, then one bilinear
    step sampling at pixel centres (edges clamped): two taps per output pixel, each
    an enlarged pixel, so a source pixel."""
    k = max(1, math.ceil(output_size / source_size))
    enlarged = source_size * k
    rows = []
    for output in range(output_size):
        centre = (output + 0.5) * enlarged / output_size - 0.5
        left = math.floor(centre)
        fraction = centre - left
        rows.append([(min(max(left, 0), enlarged - 1) // k, 1 - fraction),
                     (min(max(left + 1, 0), enlarged - 1) // k, fraction)])
    return _taps(rows)


def sharp(native, width, height):
    vertical, horizontal = _sharp_taps(native.shape[0], height), _sharp_taps(native.shape[1], width)
    return numpy.stack([_resample(native[:, :, c].astype(numpy.float64), vertical, horizontal) for c in range(3)],
                       axis=2)


def ideal_spread(native, width, height, background=(0, 0, 0), foreground=(170, 170, 170)):
    """The edge spread of the ideal (area-sampled) picture at width x height, rounded to whole levels."""
    vertical, horizontal = _area_taps(native.shape[0], height), _area_taps(native.shape[1], width)
    ideal = numpy.stack([numpy.rint(_resample(native[:, :, c].astype(numpy.float64), vertical, horizontal))
                         for c in range(3)], axis=2).astype(numpy.uint8)
    return edge_spread(ideal, background, foreground)["blended_per_edge"]
