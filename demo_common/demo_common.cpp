// The pieces both demos build in: start-up order, shade palette, light
// marker, the frame loop's fixed steps and keys, and the models' builder.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

#include "distance_demo/distance_demo.h"
#include "platform/platform.h"
#include "platform/reals.h"

namespace distance_demo {

using platform::Extended;

mode13::Palette palette;

void startModules() {
  math3d::buildTrigTables();
  platform::startConsole();
  mode13::buildRowOffsets();
}

void buildShadePalette() {
  palette.fill(0);
  // Entry 64 r + v holds intensity v in the components of ramp r.
  for (int v = 0; v < 64; ++v) {
    const auto level = static_cast<std::uint8_t>(v);
    palette[3 * v + 0] = level;            // ramp 0: red
    palette[3 * (64 + v) + 1] = level;     // ramp 1: green
    palette[3 * (128 + v) + 2] = level;    // ramp 2: blue
    palette[3 * (192 + v) + 0] = level;    // ramp 3: yellow, red ...
    palette[3 * (192 + v) + 1] = level;    // ... and green
  }
  solids::colourBase = 0;
  solids::shadeMax = 63;
}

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
    const std::int16_t endX = platform::add16(
        work.sx, platform::roundReal(Extended(length) * math3d::cosTable[degrees] * perspective));
    const std::int16_t endY = platform::add16(
        work.sy, platform::roundReal(Extended(length) * math3d::sinTable[degrees] * perspective));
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

bool lightBehindSolid() { return solids::light.position.z < 0.0; }

void showFrame(mode13::PageBase base) {
  mode13::waitRetrace();
  mode13::copyPage(base, mode13::screenBase());
}

std::array<std::int16_t, 3> spinAngles(std::int16_t frameAngle) {
  const double sine = math3d::sinTable[frameAngle];
  const double cosine = math3d::cosTable[frameAngle];
  return {static_cast<std::int16_t>(platform::roundReal(Extended(3.0) * cosine)),
          static_cast<std::int16_t>(platform::roundReal(Extended(2.0) * sine - 1.0)),
          static_cast<std::int16_t>(platform::roundReal(Extended(1.0) - Extended(2.0) * sine))};
}

void spinSolid(solids::Solid& solid, std::int16_t& frameAngle) {
  const std::array<std::int16_t, 3> angles = spinAngles(frameAngle);
  frameAngle = frameAngle == math3d::kDegrees - 1 ? 0 : static_cast<std::int16_t>(frameAngle + 1);
  solids::rotateSolid(solid, angles[0], angles[1], angles[2]);
}

std::optional<std::uint8_t> frameKey() {
  if (!platform::consoleKeyPressed()) return std::nullopt;
  return platform::consoleReadKey();
}

void nextRamp() { solids::colourBase = static_cast<std::uint8_t>(solids::colourBase + 64); }

void turnLight() { math3d::rotatePoint(solids::light.position, 0, -2, 0); }

void buildModel(solids::Solid& solid, std::span<const std::array<std::int16_t, 3>> vertices,
                std::span<const ModelFace> faces) {
  solids::initSolid(solid);
  for (const auto& vertex : vertices) {
    solids::addVertex(solid, vertex[0], vertex[1], vertex[2]);
  }
  solids::Face work{};
  for (const ModelFace& face : faces) {
    solids::clearFace(work);
    for (int corner = 0; corner < face.cornerCount; ++corner) {
      solids::addFaceVertex(work, face.corners[static_cast<std::size_t>(corner)]);
    }
    work.colour = face.colour;
    solids::addFace(solid, work);
  }
}

}  // namespace distance_demo
