// polygon_fill.h - the polygon fill behind fillFace, on screen corners.
//
// The boundary, corner 1 to 2, ..., last back to 1, is walked edge by edge
// from each edge's upper end down, x advanced one row at a time by repeated
// addition of the edge's step as the coprocessor formed it (edge_walk.h).
// Each row from the face's top to its bottom is then filled from its leftmost
// crossing truncated up to its rightmost crossing rounded, that column
// excluded. Rows and columns off the page are cut; nothing is written
// outside the page.
#pragma once

#include <cstdint>

#include "mode13/mode13.h"

namespace solids {

// corners: 0..4 screen points (sx[k], sy[k]), in the face's order.
void fillPolygon(const std::int16_t* sx, const std::int16_t* sy, int corners, std::uint8_t colour,
                 mode13::PageBase base);

}  // namespace solids
