// The light's star: eight rays around the light's projection, kept from one
// frame to the next while nothing it is made of changes.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "coprocessor/reals.h"
#include "demo_common/demo_common.h"

namespace demo_common {

using coprocessor::Extended;

namespace {

std::array<MarkerRay, kMarkerRays> raysFor(math3d::Point3 markerScale) {
  math3d::Vertex work = solids::light;
  math3d::scalePoint(work.position, markerScale.x, markerScale.y, markerScale.z);
  math3d::projectVertex(work, 0);

  // The same perspective factor the projection just applied. A light exactly
  // at the eye has none; the star then shrinks to its centre, as the
  // projection puts that point at the centre too.
  const Extended divisor = Extended(1024.0) - work.position.z;
  const double perspective = divisor == 0.0 ? 0.0 : static_cast<double>(Extended(512.0) / divisor);

  // 63 + 192 at most: the brightest colour of the ramp in use, never wrapped.
  const auto colour = static_cast<std::uint8_t>(solids::shadeMax + solids::colourBase);
  std::array<MarkerRay, kMarkerRays> rays{};
  for (int ray = 0; ray < kMarkerRays; ++ray) {
    const int length = ray % 2 == 1 ? 5 : 8;
    const int degrees = 45 * ray;
    // sx + Round(offset), formed in 32 bits and kept to the low 16 bits.
    const std::int16_t endX = coprocessor::add16(
        work.sx, coprocessor::roundReal(Extended(length) * math3d::cosTable[degrees] * perspective));
    const std::int16_t endY = coprocessor::add16(
        work.sy, coprocessor::roundReal(Extended(length) * math3d::sinTable[degrees] * perspective));
    rays[static_cast<std::size_t>(ray)] = {work.sx, work.sy, endX, endY, colour};
  }
  return rays;
}

// What the rays are made of: the light, the scale and the ramp's brightest
// colour (the tables are the same once built).
struct RaysInputs {
  math3d::Point3 light;
  math3d::Point3 scale;
  std::int32_t shadeMax;
  std::int32_t colourBase;
};
static_assert(sizeof(RaysInputs) == 2 * 3 * sizeof(double) + 2 * sizeof(std::int32_t),
              "compared bit for bit: no padding");

// The light stands still for many frames at a time, and so does the star:
// it is kept as last made, with what it was made of (compared bit for bit)
// and, when every ray lies on the page, the bytes its lines set, all of them
// in the rays' one colour.
constexpr int kKeptPixels = 512;
struct Star {
  RaysInputs inputs{};
  bool made = false;
  std::array<MarkerRay, kMarkerRays> rays{};
  int pixelCount = -1;  // -1: a ray leaves the page, or the pixels are too many to keep
  std::array<std::uint16_t, kKeptPixels> pixels{};
  int top = 0;  // the rows of the kept pixels
  int bottom = -1;
};

const Star& starFor(math3d::Point3 markerScale) {
  thread_local Star star;
  const RaysInputs inputs{solids::light.position, markerScale, solids::shadeMax, solids::colourBase};
  if (star.made && std::memcmp(&inputs, &star.inputs, sizeof inputs) == 0) return star;
  star.inputs = inputs;
  star.made = true;
  star.rays = raysFor(markerScale);
  star.pixelCount = 0;
  for (const MarkerRay& ray : star.rays) {
    const int count = mode13::linePixels(ray.x1, ray.y1, ray.x2, ray.y2, star.pixels.data() + star.pixelCount,
                                         kKeptPixels - star.pixelCount);
    if (count < 0) {
      star.pixelCount = -1;
      break;
    }
    star.pixelCount += count;
  }
  star.top = mode13::kPageHeight;
  star.bottom = -1;
  for (int i = 0; i < star.pixelCount; ++i) {
    const int row = star.pixels[static_cast<std::size_t>(i)] / mode13::kPageWidth;
    star.top = std::min(star.top, row);
    star.bottom = std::max(star.bottom, row);
  }
  return star;
}

}  // namespace

std::array<MarkerRay, kMarkerRays> lightMarkerRays(math3d::Point3 markerScale) { return starFor(markerScale).rays; }

void drawLightMarker(mode13::PageBase base, math3d::Point3 markerScale) {
  const Star& star = starFor(markerScale);
  if (star.pixelCount >= 0) {
    const std::uint8_t colour = star.rays[0].colour;
    mode13::touchRows(base, star.top, star.bottom);
    for (int i = 0; i < star.pixelCount; ++i) base[star.pixels[static_cast<std::size_t>(i)]] = colour;
    return;
  }
  for (const MarkerRay& ray : star.rays) {
    mode13::drawLine(ray.x1, ray.y1, ray.x2, ray.y2, ray.colour, base);
  }
}

}  // namespace demo_common
