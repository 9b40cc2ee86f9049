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

#include <array>
#include <cstdint>

#include "mode13/mode13.h"

namespace solids {

// How the rows of a face on the page get their bytes, the same bytes either
// way: narrow stores of up to 16 bytes, or, where the processor has them,
// 64-byte stores under a byte mask. The fill takes the wide ones where they
// are available.
enum class RowStores { narrow, wide };
bool available(RowStores stores);

// corners: 0..4 screen points (sx[k], sy[k]), in the face's order.
void fillPolygon(const std::int16_t* sx, const std::int16_t* sy, int corners, std::uint8_t colour,
                 mode13::PageBase base);
// The same with the row stores chosen, for setting one way against the other.
void fillPolygon(const std::int16_t* sx, const std::int16_t* sy, int corners, std::uint8_t colour,
                 mode13::PageBase base, RowStores stores);

// The fill's edge table for the same corners: the rows top..bottom of the
// page that the fill goes through, and for each row y the leftmost crossing
// of the boundary truncated, left[y], and the rightmost rounded, right[y].
// fillPolygon sets pixels left[y] .. right[y] - 1 of each, cut to the page.
// No row (top > bottom) where it fills nothing: at most one row spanned, or
// none of the page's.
struct EdgeTable {
  int top;
  int bottom;
  std::array<std::int16_t, mode13::kPageHeight> left;
  std::array<std::int16_t, mode13::kPageHeight> right;
};
void edgeTable(const std::int16_t* sx, const std::int16_t* sy, int corners, EdgeTable& table);

}  // namespace solids
