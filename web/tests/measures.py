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


def _area_weights(source_size, output_size):
    """output_size x source_size matrix: how much of each source pixel each output pixel covers."""
    scale = source_size / output_size
    weights = numpy.zeros((output_size, source_size))
    for output in range(output_size):
        begin, end = output * scale, (output + 1) * scale
        first = int(begin)
        for source in range(first, min(source_size, int(numpy.ceil(end)))):
            overlap = min(end, source + 1) - max(begin, source)
            if overlap > 0:
                weights[output, source] = overlap / scale
    return weights


def area_error(native, shot):
    source = native[:, :, 1].astype(numpy.float64)
    got = shot[:, :, 1].astype(numpy.float64)
    rows = _area_weights(source.shape[0], got.shape[0])
    columns = _area_weights(source.shape[1], got.shape[1])
    difference = got - rows @ source @ columns.T
    return {"rmse": float(numpy.sqrt(numpy.mean(difference ** 2))), "largest": float(numpy.abs(difference).max())}


def nearest(native, width, height):
    kx, ky = width // native.shape[1], height // native.shape[0]
    return numpy.repeat(numpy.repeat(native, ky, axis=0), kx, axis=1)


def _nearest_matrix(source_size, factor):
    matrix = numpy.zeros((source_size * factor, source_size))
    matrix[numpy.arange(source_size * factor), numpy.arange(source_size * factor) // factor] = 1
    return matrix


def _bilinear_matrix(source_size, output_size):
    matrix = numpy.zeros((output_size, source_size))
    for output in range(output_size):
        centre = (output + 0.5) * source_size / output_size - 0.5
        left = math.floor(centre)
        fraction = centre - left
        matrix[output, min(max(left, 0), source_size - 1)] += 1 - fraction
        matrix[output, min(max(left + 1, 0), source_size - 1)] += fraction
    return matrix


def sharp(native, width, height):
    rows, columns = native.shape[:2]
    kx, ky = max(1, math.ceil(width / columns)), max(1, math.ceil(height / rows))
    across = _bilinear_matrix(columns * kx, width) @ _nearest_matrix(columns, kx)
    down = _bilinear_matrix(rows * ky, height) @ _nearest_matrix(rows, ky)
    return numpy.stack([down @ native[:, :, c].astype(numpy.float64) @ across.T for c in range(3)], axis=2)


def ideal_spread(native, width, height, background=(0, 0, 0), foreground=(170, 170, 170)):
    """The edge spread of the ideal (area-sampled) picture at width x height, rounded to whole levels."""
    rows = _area_weights(native.shape[0], height)
    columns = _area_weights(native.shape[1], width)
    ideal = numpy.stack([numpy.rint(rows @ native[:, :, c].astype(numpy.float64) @ columns.T) for c in range(3)],
                        axis=2).astype(numpy.uint8)
    return edge_spread(ideal, background, foreground)["blended_per_edge"]
