// polygon_fill.cpp - the fill's edge walk and its spans.
//
// A row's span runs from its leftmost crossing truncated to its rightmost
// crossing rounded. Truncation and rounding never decrease, so that is the
// least crossing truncated and the greatest rounded: a row converts two
// values, however many edges cross it.
//
// Two ways give the same bytes. The general one walks every edge into two
// tables, the least and the greatest crossing of each row, then draws the
// rows through drawSpan, which cuts them to the page. The short one serves
// the faces the programs draw: on the page, every edge walked with plain
// adds, and crossed by exactly one edge of each side on every row between
// the corners (the edges going down tile the rows from top to bottom, and
// so do the edges going up). It walks the two sides together, a row at a
// time, and fills each row as soon as its two crossings are known.
//
// A crossing stays within 2^-20 of its edge: each of at most 65535 sums is
// off by less than 2^-37, the step by less than 2^-36 in all. So both ends
// of a row lie between its edges' end columns, they fit 16 bits, and on a
// face whose corners are on the page they are columns 0..319.
#include "solids/polygon_fill.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>

#include "platform/extended.h"
#include "solids/edge_walk.h"

namespace solids {

namespace {

// One edge that is not horizontal, its ends ordered top to bottom.
struct Edge {
  std::int16_t x1, y1, x2, y2;  // y1 < y2
  double step;                  // the change of x from one row to the next
  bool plain;                   // plain adds give the coprocessor's sums all the way down
};

Edge makeEdge(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2) {
  // Walk top to bottom, so an edge gives the same rows whichever end comes first.
  if (y1 > y2) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  Edge edge{x1, y1, x2, y2, 0.0, false};
  edge.step = static_cast<double>(platform::Extended(x2 - x1) / (y2 - y1));
  // Every crossing, and every sum on the way, stays below this bound in size.
  const double bound = std::max(std::abs(x1), std::abs(x2)) + 1;
  edge.plain = edge_walk::plainWalkExact(edge.step, bound);
  return edge;
}

// A crossing rounded to the nearest column, a half to the even one. The walk
// runs in the default rounding mode, and there adding 1.5 * 2^52 rounds just
// so and leaves the column in the low bits of the sum.
int roundColumn(double x) {
  constexpr double kShift = 0x1.8p52;
  const auto shifted = static_cast<std::int64_t>(edge_walk::bitsOf(x + kShift));
  return static_cast<int>(shifted - static_cast<std::int64_t>(edge_walk::bitsOf(kShift)));
}

// ---- the general way: every edge into the row tables -------------------

// The ends a row keeps when no edge crosses it: a span that draws nothing.
constexpr double kNoLeft = 32000.0;
constexpr double kNoRight = -32000.0;

void fillByTables(const Edge* edges, int count, int top, int bottom, std::uint8_t colour, mode13::PageBase base) {
  // Working storage of this call; only rows top..bottom are set and read.
  std::array<double, mode13::kPageHeight> least;
  std::array<double, mode13::kPageHeight> greatest;
  std::fill(least.begin() + top, least.begin() + bottom + 1, kNoLeft);
  std::fill(greatest.begin() + top, greatest.begin() + bottom + 1, kNoRight);
  for (const Edge* edge = edges; edge != edges + count; ++edge) {
    // Rows off the page are walked but not recorded, so the rows on it get
    // exactly the values of the whole edge.
    const int first = std::max<int>(edge->y1, top);
    const int last = std::min<int>(edge->y2, bottom);
    double* low = least.data() + first;
    double* high = greatest.data() + first;
    auto record = [low, high](int row, double x) {
      low[row] = std::min(low[row], x);
      high[row] = std::max(high[row], x);
    };
    if (edge->plain) {
      edge_walk::walk<true>(edge->x1, edge->step, first - edge->y1, last - first + 1, record);
    } else {
      edge_walk::walk<false>(edge->x1, edge->step, first - edge->y1, last - first + 1, record);
    }
  }
  for (int y = top; y <= bottom; ++y) {
    const auto row = static_cast<std::size_t>(y);
    mode13::drawSpan(static_cast<std::int16_t>(least[row]), static_cast<std::int16_t>(roundColumn(greatest[row])),
                     static_cast<std::int16_t>(y), colour, base);
  }
}

// ---- the short way: both sides at once, straight into the page ---------

// One side of the face: its edges top to bottom, and where the walk stands.
struct Side {
  const Edge* edge;
  const Edge* last;
  double x;
  double step;

  explicit Side(const Edge* first, const Edge* end) : edge(first), last(end - 1), x(first->x1), step(first->step) {}
};

// The side's edges, which must come out top to bottom without gap or
// overlap from row top to row bottom: false when they do not.
bool tiles(Edge* edges, int count, int top, int bottom) {
  if (count == 0) return false;
  for (int i = 1; i < count; ++i) {  // at most four: insertion
    for (int j = i; j > 0 && edges[j].y1 < edges[j - 1].y1; --j) std::swap(edges[j], edges[j - 1]);
  }
  if (edges[0].y1 != top || edges[count - 1].y2 != bottom) return false;
  for (int i = 1; i < count; ++i) {
    if (edges[i].y1 != edges[i - 1].y2) return false;
  }
  return true;
}

void fillRow(std::uint8_t* row, double least, double greatest, std::uint8_t colour) {
  const int left = static_cast<int>(least);
  const int right = roundColumn(greatest);
  if (right > left) mode13::fillBytes(row + left, colour, right - left);
}

// At a corner row the edge above ends and the one below begins: both cross
// the row. Moves on to the edge below, if the side has one.
void turnCorner(Side& side, int y, double& least, double& greatest) {
  if (side.edge->y2 != y || side.edge == side.last) return;
  ++side.edge;
  side.x = side.edge->x1;
  side.step = side.edge->step;
  least = std::min(least, side.x);
  greatest = std::max(greatest, side.x);
}

void fillBySides(const Edge* down, int downCount, const Edge* up, int upCount, int top, int bottom,
                 std::uint8_t colour, mode13::PageBase base) {
  Side a(down, down + downCount);
  Side b(up, up + upCount);
  std::uint8_t* row = base + mode13::rowOffset[static_cast<std::size_t>(top)];
  for (int y = top;; ++y, row += mode13::kPageWidth) {
    // The rows until the next corner: one crossing on each side.
    for (const int corner = std::min(a.edge->y2, b.edge->y2); y < corner; ++y, row += mode13::kPageWidth) {
      fillRow(row, std::min(a.x, b.x), std::max(a.x, b.x), colour);
      a.x += a.step;
      b.x += b.step;
    }
    double least = std::min(a.x, b.x);
    double greatest = std::max(a.x, b.x);
    turnCorner(a, y, least, greatest);
    turnCorner(b, y, least, greatest);
    fillRow(row, least, greatest, colour);
    if (y == bottom) return;
    a.x += a.step;
    b.x += b.step;
  }
}

}  // namespace

void fillPolygon(const std::int16_t* sx, const std::int16_t* sy, int corners, std::uint8_t colour,
                 mode13::PageBase base) {
  if (corners <= 0) return;
  // The rows the face spans; one corner may set both ends.
  std::int16_t minY = 32000;
  std::int16_t maxY = -32000;
  bool onPage = true;
  for (int k = 0; k < corners; ++k) {
    if (sy[k] < minY) minY = sy[k];
    if (sy[k] > maxY) maxY = sy[k];
    onPage = onPage && sx[k] >= 0 && sx[k] < mode13::kPageWidth && sy[k] >= 0 && sy[k] < mode13::kPageHeight;
  }
  if (maxY == minY) return;  // at most one row: nothing to fill
  const int top = std::max<int>(minY, 0);
  const int bottom = std::min<int>(maxY, mode13::kPageHeight - 1);
  if (top > bottom) return;  // wholly above or below the page

  // The closed boundary, corner 1 to 2, ..., last back to 1, without its
  // horizontal edges (their row is met by their neighbours); the edges
  // going down and those going up.
  std::array<Edge, 4> edges;
  std::array<Edge, 4> down;
  std::array<Edge, 4> up;
  int count = 0;
  int downCount = 0;
  int upCount = 0;
  bool plain = true;
  for (int k = 0; k < corners; ++k) {
    const int next = k + 1 == corners ? 0 : k + 1;
    if (sy[k] == sy[next]) continue;
    const Edge edge = makeEdge(sx[k], sy[k], sx[next], sy[next]);
    plain = plain && edge.plain;
    edges[static_cast<std::size_t>(count++)] = edge;
    if (sy[k] < sy[next]) {
      down[static_cast<std::size_t>(downCount++)] = edge;
    } else {
      up[static_cast<std::size_t>(upCount++)] = edge;
    }
  }
  if (onPage && plain && tiles(down.data(), downCount, minY, maxY) && tiles(up.data(), upCount, minY, maxY)) {
    fillBySides(down.data(), downCount, up.data(), upCount, minY, maxY, colour, base);
  } else {
    fillByTables(edges.data(), count, top, bottom, colour, base);
  }
}

}  // namespace solids
