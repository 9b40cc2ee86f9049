// polygon_fill.cpp - the fill's edge walk and its spans.
//
// A row's span runs from its leftmost crossing truncated to its rightmost
// crossing rounded. Truncation and rounding never decrease, so that is the
// least crossing truncated and the greatest rounded: a row converts two
// values, however many edges cross it.
//
// Two ways give the same bytes. The general one walks every edge into two
// tables, the least and the greatest crossing of each row, with the
// coprocessor's sums (edge_walk.h), then draws the rows through drawSpan,
// which cuts them to the page. The short one serves the faces the programs
// draw: every corner on the page, so every edge walks with plain adds, and
// crossed by exactly one edge of each side on every row between the corners
// (the edges going down tile the rows from top to bottom, and so do the
// edges going up). It walks the two sides together, a row at a time, and
// fills each row as soon as its two crossings are known.
//
// A crossing stays within 2^-20 of its edge: each of at most 65535 sums is
// off by less than 2^-37, the step by less than 2^-36 in all. So both ends
// of a row lie between its edges' end columns, they fit 16 bits, and on a
// face whose corners are on the page they are columns 0..319.
#include "solids/polygon_fill.h"

#include <algorithm>
#include <array>

#include "coprocessor/extended.h"
#include "solids/edge_walk.h"

// The wide row stores need the x86 vector extensions' names, and a compiler
// that compiles one function for them while the rest stays as it is.
#if defined(__x86_64__) && defined(__GNUC__)
#define SOLIDS_WIDE_ROWS
#include <immintrin.h>
#endif

namespace solids {

namespace {

// One edge that is not horizontal, its ends ordered top to bottom.
struct Edge {
  std::int16_t x1, y1, x2, y2;  // y1 < y2
  double step;                  // the change of x from one row to the next
};

// The edge from (x1, y1) to (x2, y2), y1 != y2, built in place. Walked top
// to bottom, so it gives the same rows whichever end comes first.
void makeEdge(Edge& edge, std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2) {
  if (y1 > y2) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  edge.x1 = x1;
  edge.y1 = y1;
  edge.x2 = x2;
  edge.y2 = y2;
  edge.step = static_cast<double>(coprocessor::Extended(x2 - x1) / (y2 - y1));
}

// A crossing rounded to the nearest column, a half to the even one: adding
// 1.5 * 2^52 rounds so in the default rounding mode, and leaves the column
// in the low bits of the sum.
int roundColumn(double x) {
  constexpr double kShift = 0x1.8p52;
  const auto shifted = static_cast<std::int64_t>(edge_walk::bitsOf(x + kShift));
  return static_cast<int>(shifted - static_cast<std::int64_t>(edge_walk::bitsOf(kShift)));
}

// ---- the general way: every edge into the row tables -------------------

// The ends a row keeps when no edge crosses it: a span that draws nothing.
constexpr double kNoLeft = 32000.0;
constexpr double kNoRight = -32000.0;

using RowCrossings = std::array<double, mode13::kPageHeight>;

// Rows top..bottom of least and greatest: each row's least and greatest crossing.
void walkRows(const Edge* edges, int count, int top, int bottom, RowCrossings& least, RowCrossings& greatest) {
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
    edge_walk::walk(edge->x1, edge->step, first - edge->y1, last - first + 1, record);
  }
}

void fillByTables(const Edge* edges, int count, int top, int bottom, std::uint8_t colour, mode13::PageBase base) {
  // Working storage of this call; only rows top..bottom are set and read.
  RowCrossings least;
  RowCrossings greatest;
  walkRows(edges, count, top, bottom, least, greatest);
  for (int y = top; y <= bottom; ++y) {
    const auto row = static_cast<std::size_t>(y);
    mode13::drawSpan(static_cast<std::int16_t>(least[row]), static_cast<std::int16_t>(roundColumn(greatest[row])),
                     static_cast<std::int16_t>(y), colour, base);
  }
}

// ---- the short way: both sides at once, straight into the page ---------

// One side of the face: its edges top to bottom, and where the walk stands.
struct Side {
  const Edge* const* edge;
  const Edge* const* last;
  double x;
  double step;

  explicit Side(const Edge* const* first, int count)
      : edge(first), last(first + count - 1), x((*first)->x1), step((*first)->step) {}
};

// The side's edges, which must come out top to bottom without gap or
// overlap from row top to row bottom: false when they do not.
bool tiles(const Edge** edges, int count, int top, int bottom) {
  if (count == 0) return false;
  for (int i = 1; i < count; ++i) {  // at most four: insertion
    for (int j = i; j > 0 && edges[j]->y1 < edges[j - 1]->y1; --j) std::swap(edges[j], edges[j - 1]);
  }
  if (edges[0]->y1 != top || edges[count - 1]->y2 != bottom) return false;
  for (int i = 1; i < count; ++i) {
    if (edges[i]->y1 != edges[i - 1]->y2) return false;
  }
  return true;
}

// How a row's span gets its bytes: the same bytes either way.
//   Narrow: stores of up to 16 bytes that may overlap (mode13::fillBytes).
//   Wide: where the processor has 64-byte stores under a byte mask, one
//   store for each 64 bytes, the last one masked to the span's end.
struct NarrowRows {
  static void fill(std::uint8_t* first, std::uint8_t colour, int count) {
    if (count > 0) mode13::fillBytes(first, colour, count);
  }
};

#if defined(SOLIDS_WIDE_ROWS)
#define SOLIDS_WIDE_TARGET [[gnu::target("avx512f,avx512bw,bmi2")]]
struct WideRows {
  SOLIDS_WIDE_TARGET static void fill(std::uint8_t* first, std::uint8_t colour, int count) {
    const __m512i bytes = _mm512_set1_epi8(static_cast<char>(colour));
    for (; count > 64; count -= 64, first += 64) _mm512_storeu_si512(first, bytes);
    // The rest under a mask of its first bytes: none for a count of 0 or less.
    _mm512_mask_storeu_epi8(first, _bzhi_u64(~std::uint64_t{0}, static_cast<unsigned>(std::max(count, 0))), bytes);
  }
};
#endif

template <class Rows>
[[gnu::always_inline]] inline void fillRow(std::uint8_t* row, double least, double greatest, std::uint8_t colour) {
  const int left = static_cast<int>(least);
  const int right = roundColumn(greatest);
  Rows::fill(row + left, colour, right - left);
}

// At a corner row the edge above ends and the one below begins: both cross
// the row. Moves on to the edge below, if the side has one.
void turnCorner(Side& side, int y, double& least, double& greatest) {
  if ((*side.edge)->y2 != y || side.edge == side.last) return;
  ++side.edge;
  side.x = (*side.edge)->x1;
  side.step = (*side.edge)->step;
  least = std::min(least, side.x);
  greatest = std::max(greatest, side.x);
}

template <class Rows>
[[gnu::always_inline]] inline void fillBySidesWith(const Edge* const* down, int downCount, const Edge* const* up,
                                                   int upCount, int top, int bottom, std::uint8_t colour,
                                                   mode13::PageBase base) {
  Side a(down, downCount);
  Side b(up, upCount);
  std::uint8_t* row = base + mode13::rowOffset[static_cast<std::size_t>(top)];
  for (int y = top;; ++y, row += mode13::kPageWidth) {
    // The rows until the next corner: one crossing on each side.
    for (const int corner = std::min((*a.edge)->y2, (*b.edge)->y2); y < corner; ++y, row += mode13::kPageWidth) {
      fillRow<Rows>(row, std::min(a.x, b.x), std::max(a.x, b.x), colour);
      a.x += a.step;
      b.x += b.step;
    }
    double least = std::min(a.x, b.x);
    double greatest = std::max(a.x, b.x);
    turnCorner(a, y, least, greatest);
    turnCorner(b, y, least, greatest);
    fillRow<Rows>(row, least, greatest, colour);
    if (y == bottom) return;
    a.x += a.step;
    b.x += b.step;
  }
}

void fillBySidesNarrow(const Edge* const* down, int downCount, const Edge* const* up, int upCount, int top, int bottom,
                       std::uint8_t colour, mode13::PageBase base) {
  fillBySidesWith<NarrowRows>(down, downCount, up, upCount, top, bottom, colour, base);
}

#if defined(SOLIDS_WIDE_ROWS)
SOLIDS_WIDE_TARGET void fillBySidesWide(const Edge* const* down, int downCount, const Edge* const* up, int upCount,
                                        int top, int bottom, std::uint8_t colour, mode13::PageBase base) {
  fillBySidesWith<WideRows>(down, downCount, up, upCount, top, bottom, colour, base);
}

// Asked once, at start-up: whether the processor has the stores and the
// system keeps the 64-byte registers (the detection asks both).
const bool kWideRowsHere = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("bmi2");
}();
#else
constexpr bool kWideRowsHere = false;
#endif

}  // namespace

bool available(RowStores stores) { return stores == RowStores::narrow || kWideRowsHere; }

void fillPolygon(const std::int16_t* sx, const std::int16_t* sy, int corners, std::uint8_t colour,
                 mode13::PageBase base) {
  fillPolygon(sx, sy, corners, colour, base, kWideRowsHere ? RowStores::wide : RowStores::narrow);
}

void fillPolygon(const std::int16_t* sx, const std::int16_t* sy, int corners, std::uint8_t colour,
                 mode13::PageBase base, [[maybe_unused]] RowStores stores) {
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
  mode13::touchRows(base, top, bottom);  // the rows filled here, both ways

  // The closed boundary, corner 1 to 2, ..., last back to 1, without its
  // horizontal edges (their row is met by their neighbours); the edges
  // going down and those going up.
  std::array<Edge, 4> edges;
  std::array<const Edge*, 4> down;
  std::array<const Edge*, 4> up;
  int count = 0;
  int downCount = 0;
  int upCount = 0;
  for (int k = 0; k < corners; ++k) {
    const int next = k + 1 == corners ? 0 : k + 1;
    if (sy[k] == sy[next]) continue;
    Edge& edge = edges[static_cast<std::size_t>(count++)];
    makeEdge(edge, sx[k], sy[k], sx[next], sy[next]);
    if (sy[k] < sy[next]) {
      down[static_cast<std::size_t>(downCount++)] = &edge;
    } else {
      up[static_cast<std::size_t>(upCount++)] = &edge;
    }
  }
  if (onPage && tiles(down.data(), downCount, minY, maxY) && tiles(up.data(), upCount, minY, maxY)) {
#if defined(SOLIDS_WIDE_ROWS)
    if (stores == RowStores::wide && kWideRowsHere) {
      fillBySidesWide(down.data(), downCount, up.data(), upCount, minY, maxY, colour, base);
      return;
    }
#endif
    fillBySidesNarrow(down.data(), downCount, up.data(), upCount, minY, maxY, colour, base);
  } else {
    fillByTables(edges.data(), count, top, bottom, colour, base);
  }
}

void edgeTable(const std::int16_t* sx, const std::int16_t* sy, int corners, EdgeTable& table) {
  table.top = 0;
  table.bottom = -1;
  if (corners <= 0) return;
  // The rows and the edges as fillPolygon finds them, walked its general way.
  std::int16_t minY = 32000;
  std::int16_t maxY = -32000;
  for (int k = 0; k < corners; ++k) {
    if (sy[k] < minY) minY = sy[k];
    if (sy[k] > maxY) maxY = sy[k];
  }
  if (maxY == minY) return;
  const int top = std::max<int>(minY, 0);
  const int bottom = std::min<int>(maxY, mode13::kPageHeight - 1);
  if (top > bottom) return;
  std::array<Edge, 4> edges;
  int count = 0;
  for (int k = 0; k < corners; ++k) {
    const int next = k + 1 == corners ? 0 : k + 1;
    if (sy[k] == sy[next]) continue;
    makeEdge(edges[static_cast<std::size_t>(count++)], sx[k], sy[k], sx[next], sy[next]);
  }
  RowCrossings least;
  RowCrossings greatest;
  walkRows(edges.data(), count, top, bottom, least, greatest);
  table.top = top;
  table.bottom = bottom;
  for (int y = top; y <= bottom; ++y) {
    const auto row = static_cast<std::size_t>(y);
    table.left[row] = static_cast<std::int16_t>(least[row]);
    table.right[row] = static_cast<std::int16_t>(roundColumn(greatest[row]));
  }
}

}  // namespace solids
