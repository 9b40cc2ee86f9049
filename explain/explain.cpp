// The frame drawn again step by step, and the state it is drawn from.
#include "explain/explain.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "explain/describe.h"
#include "flat_demo/flat_demo.h"
#include "solids/polygon_fill.h"

namespace explain {

namespace {

// What the explainer knows of each program: where its solid lives, how it is
// built, how its frame draws it and where its star goes.
struct Parts {
  const pc::Program* program;
  solids::Solid* solid;  // the program's own, which its frame loop spins
  void (*build)();       // fills *solid with the model as built
  void (*draw)(solids::Solid, mode13::PageBase);
  math3d::Point3 markerScale;
  Shading shading;
  const char* routine;
  const char* solidName;
};

const Parts kParts[] = {
    {&distance_demo::program, &distance_demo::cube, distance_demo::buildCube, distance_demo::drawSolidDistance,
     distance_demo::kMarkerScale, Shading::distance, "drawSolidDistance", "cube"},
    {&flat_demo::program, &flat_demo::pyramid, flat_demo::buildPyramid, solids::drawSolidFlat,
     flat_demo::kMarkerScale, Shading::flat, "drawSolidFlat", "pyramid"},
};

const Parts& partsOf(const pc::Program* program) {
  for (const Parts& parts : kParts) {
    if (parts.program == program) return parts;
  }
  return kParts[0];  // the header's contract: one of the two
}

// The pages the frame is drawn on. Static, never the PC's heap, so mode13,
// which follows the pages of allocPage by their address, knows nothing of
// them and clears and copies them whole.
Page page;
Page screen;
// Each step is also drawn on these two: a byte it writes holds its colour on
// both, and so differs from 00h on the one or from FFh on the other.
Page zeros;
Page ones;

bool written(std::size_t offset) { return zeros[offset] != 0x00 || ones[offset] != 0xFF; }

// The eight bytes from offset of both blank pages.
void wordsAt(std::size_t offset, std::uint64_t& zero, std::uint64_t& one) {
  std::memcpy(&zero, zeros.data() + offset, sizeof zero);
  std::memcpy(&one, ones.data() + offset, sizeof one);
}

// Draws on the two blank pages and on `target`, and gives the bytes written
// as runs of one colour, in offset order. Most of a page is either not
// written or written in long stretches of one colour, and is passed over a
// word at a time.
template <class Draw>
std::vector<Run> drawRecorded(Page& target, Draw draw) {
  zeros.fill(0x00);
  ones.fill(0xFF);
  draw(zeros.data());
  draw(ones.data());
  draw(target.data());
  std::vector<Run> runs;
  Run run{0, 0, 0};
  const auto extend = [&runs, &run](std::size_t offset, std::uint8_t colour, int length) {
    if (run.length > 0 && static_cast<std::size_t>(run.offset + run.length) == offset && run.colour == colour) {
      run.length += length;
      return;
    }
    if (run.length > 0) runs.push_back(run);
    run = Run{static_cast<int>(offset), length, colour};
  };
  static_assert(mode13::kPageBytes % 8 == 0);
  constexpr std::uint64_t kEveryByte = 0x0101010101010101;
  for (std::size_t word = 0; word < zeros.size(); word += 8) {
    std::uint64_t zero;
    std::uint64_t one;
    wordsAt(word, zero, one);
    if (zero == 0 && one == ~std::uint64_t{0}) continue;  // none written
    const std::uint8_t first = zeros[word];
    if (zero == one && zero == first * kEveryByte) {  // all eight written, in one colour
      extend(word, first, 8);
      continue;
    }
    for (std::size_t offset = word; offset < word + 8; ++offset) {
      if (written(offset)) extend(offset, zeros[offset], 1);
    }
  }
  if (run.length > 0) runs.push_back(run);
  return runs;
}

// The bytes a drawing writes, counted on the blank pages alone.
template <class Draw>
int countWritten(Draw draw) {
  zeros.fill(0x00);
  ones.fill(0xFF);
  draw(zeros.data());
  draw(ones.data());
  int count = 0;
  for (std::size_t word = 0; word < zeros.size(); word += 8) {
    std::uint64_t zero;
    std::uint64_t one;
    wordsAt(word, zero, one);
    if (zero == 0 && one == ~std::uint64_t{0}) continue;
    for (std::size_t offset = word; offset < word + 8; ++offset) count += written(offset) ? 1 : 0;
  }
  return count;
}

int totalLength(const std::vector<Run>& runs) {
  int total = 0;
  for (const Run& run : runs) total += run.length;
  return total;
}

// The modules' public variables hold the state's values while the frame is
// drawn again, and what they held before once it is done.
class PublicVariables {
 public:
  explicit PublicVariables(const FrameState& state)
      : light_(solids::light), colourBase_(solids::colourBase), shadeMax_(solids::shadeMax) {
    solids::light = state.light;
    solids::colourBase = state.colourBase;
    solids::shadeMax = state.shadeMax;
  }
  PublicVariables(const PublicVariables&) = delete;
  PublicVariables& operator=(const PublicVariables&) = delete;
  ~PublicVariables() {
    solids::light = light_;
    solids::colourBase = colourBase_;
    solids::shadeMax = shadeMax_;
  }

 private:
  math3d::Vertex light_;
  std::uint8_t colourBase_;
  std::uint8_t shadeMax_;
};

Step clearStep() {
  Step step;
  step.routine = "clearPage";
  step.detail = ClearStep{0};
  step.writes = drawRecorded(page, [](mode13::PageBase base) { mode13::clearPage(0, base); });
  step.after = page;
  return step;
}

Step markerStep(const Parts& parts) {
  MarkerStep marker{};
  marker.light = solids::light.position;
  marker.lightLength = math3d::length(marker.light);
  marker.scale = parts.markerScale;
  // drawLightMarker's own first steps, on a copy of the light.
  math3d::Vertex work = solids::light;
  math3d::scalePoint(work.position, marker.scale.x, marker.scale.y, marker.scale.z);
  math3d::projectVertex(work, 0);
  marker.scaled = work.position;
  marker.perspective = math3d::perspectiveFactor(work.position.z, 0);
  marker.sx = work.sx;
  marker.sy = work.sy;
  marker.beforeSolid = demo_common::lightBehindSolid();
  const std::array<demo_common::MarkerRay, demo_common::kMarkerRays> rays =
      demo_common::lightMarkerRays(parts.markerScale);
  marker.colour = rays[0].colour;
  for (int i = 0; i < demo_common::kMarkerRays; ++i) {
    const demo_common::MarkerRay& ray = rays[static_cast<std::size_t>(i)];
    marker.rays[static_cast<std::size_t>(i)] = MarkerRayStep{
        45 * i, i % 2 == 1 ? 5 : 8, ray, countWritten([&ray](mode13::PageBase base) {
          mode13::drawLine(ray.x1, ray.y1, ray.x2, ray.y2, ray.colour, base);
        })};
  }
  Step step;
  step.routine = "drawLightMarker";
  step.detail = marker;
  step.writes = drawRecorded(
      page, [&parts](mode13::PageBase base) { demo_common::drawLightMarker(base, parts.markerScale); });
  step.after = page;
  return step;
}

// The drawing routine's copy, projected as the routine projects it.
Step solidStep(const Parts& parts, const solids::Solid& projected) {
  SolidStep solid{};
  solid.routine = parts.routine;
  solid.solidName = parts.solidName;
  solid.shading = parts.shading;
  solid.offsetX = projected.offsetX;
  solid.offsetY = projected.offsetY;
  solid.offsetZ = projected.offsetZ;
  for (int number = 1; number <= solids::verticesInUse(projected); ++number) {
    const math3d::Vertex& vertex = solids::vertexAt(projected, number);
    solid.vertices.push_back(VertexStep{number, vertex.position,
                                        math3d::perspectiveFactor(vertex.position.z, projected.offsetZ), vertex.sx,
                                        vertex.sy});
  }
  solid.light = solids::light.position;
  solid.lightLength = math3d::length(solid.light);
  solid.reciprocal = parts.shading == Shading::distance ? distance_demo::lightReciprocal(solid.light) : 0.0;
  Step step;
  step.routine = std::string(parts.routine) + ", projectSolid";
  step.detail = std::move(solid);
  step.after = page;
  return step;
}

Step faceStep(const Parts& parts, solids::Solid& copy, int number, double reciprocal) {
  solids::Face& face = solids::faceAt(copy, number);
  FaceStep detail;
  detail.number = number;
  detail.normal = face.normal;
  const int corners = solids::cornersInUse(face);
  const bool valid = solids::cornersValid(face, copy, corners);
  std::array<std::int16_t, solids::kMaxFaceVertices> sx{};
  std::array<std::int16_t, solids::kMaxFaceVertices> sy{};
  for (int k = 1; k <= corners && valid; ++k) {
    const int vertex = solids::cornerAt(face, k);
    const math3d::Vertex& v = solids::vertexAt(copy, vertex);
    detail.corners.push_back(CornerStep{k, vertex, v.position, v.sx, v.sy});
    sx[static_cast<std::size_t>(k - 1)] = v.sx;
    sy[static_cast<std::size_t>(k - 1)] = v.sy;
  }
  detail.visibility = solids::visibility(face, copy);
  Step step;
  step.routine = "faceVisible";
  // The drawing routines shade and fill a face only when it passes (and,
  // for the distance shading, names vertices the solid has).
  if (!solids::faceVisible(face, copy) || !valid) {
    step.detail = std::move(detail);
    step.after = page;
    return step;
  }
  if (parts.shading == Shading::distance) {
    detail.distance = distance_demo::distanceShade(copy, face, solids::light.position, reciprocal);
    face.colour = detail.distance->colour;
  } else {
    detail.flat = solids::flatShade(face.normal, solids::light.position);
    face.colour = detail.flat->colour;
  }
  detail.colour = face.colour;
  for (int k = 1; k <= corners; ++k) {
    const int next = k == corners ? 1 : k + 1;
    detail.edges.push_back(EdgeStep{k, next, sx[static_cast<std::size_t>(k - 1)], sy[static_cast<std::size_t>(k - 1)],
                                    sx[static_cast<std::size_t>(next - 1)], sy[static_cast<std::size_t>(next - 1)]});
  }
  solids::EdgeTable table;
  solids::edgeTable(sx.data(), sy.data(), corners, table);
  step.routine = std::string("faceVisible, ") + parts.routine + "'s shade, fillFace";
  step.writes = drawRecorded(page, [&copy, &face](mode13::PageBase base) { solids::fillFace(copy, face, base); });
  detail.pixels = totalLength(step.writes);
  for (int y = table.top; y <= table.bottom; ++y) {
    // The columns of this row the fill wrote (zeros and ones still hold the fill alone).
    int from = mode13::kPageWidth;
    int to = -1;
    for (int x = 0; x < mode13::kPageWidth; ++x) {
      if (written(static_cast<std::size_t>(y * mode13::kPageWidth + x))) {
        from = std::min(from, x);
        to = std::max(to, x);
      }
    }
    if (to < 0) from = 0;
    detail.rows.push_back(RowStep{y, table.left[static_cast<std::size_t>(y)], table.right[static_cast<std::size_t>(y)],
                                  from, to});
  }
  step.detail = std::move(detail);
  step.after = page;
  return step;
}

Step showStep(const FrameState& state) {
  Step step;
  step.routine = "waitRetrace, copyPage";
  step.writes = drawRecorded(screen, [](mode13::PageBase base) { mode13::copyPage(page.data(), base); });
  step.after = screen;
  ShowStep show{state.shown.has_value(), 0};
  if (state.shown) {
    for (std::size_t offset = 0; offset < screen.size(); ++offset) {
      show.differing += screen[offset] != (*state.shown)[offset] ? 1 : 0;
    }
  }
  step.detail = show;
  return step;
}

std::string keysText(const std::vector<replay::FrameKey>& keys) {
  std::string text;
  for (const replay::FrameKey& key : keys) {
    if (!text.empty()) text += ' ';
    text += std::to_string(key.frame) + ":" +
            (key.pauseRefreshes >= 0 ? replay::pauseName(key.pauseRefreshes) : replay::keyName(key.key));
  }
  return text;
}

// The tables the routines read are filled by the modules' start-up, which
// every run makes; without a run yet they are filled here, once, as the
// start-up fills them. A run's own start-up makes them anew, the same.
void startTablesIfNone() {
  if (math3d::cosTable[0] != 1.0) math3d::buildTrigTables();
  if (mode13::rowOffset[1] != mode13::kPageWidth) mode13::buildRowOffsets();
}

}  // namespace

Explanation explainFrame(const FrameState& state) {
  startTablesIfNone();
  const Parts& parts = partsOf(state.program);
  Explanation explanation;
  explanation.program = parts.program->name;
  explanation.frame = state.frame;
  explanation.state = state;
  const PublicVariables variables(state);

  // The frame loop's order: clear, the star if the light is behind, the
  // solid, the star if it is not, the copy after the retrace.
  explanation.steps.push_back(clearStep());
  const bool behind = demo_common::lightBehindSolid();
  if (behind) explanation.steps.push_back(markerStep(parts));
  // The drawing routine's work copy: projected, then each face tested,
  // shaded and filled in face-number order, as the routine does it.
  solids::Solid copy = state.solid;
  solids::projectSolid(copy);
  explanation.steps.push_back(solidStep(parts, copy));
  const double reciprocal =
      parts.shading == Shading::distance ? distance_demo::lightReciprocal(solids::light.position) : 0.0;
  for (int number = 1; number <= solids::facesInUse(copy); ++number) {
    explanation.steps.push_back(faceStep(parts, copy, number, reciprocal));
  }
  if (!behind) explanation.steps.push_back(markerStep(parts));
  explanation.steps.push_back(showStep(state));
  const ShowStep& show = std::get<ShowStep>(explanation.steps.back().detail);
  explanation.matchesFrame = show.frameKnown && show.differing == 0;
  for (Step& step : explanation.steps) describe(step, explanation);
  return explanation;
}

StateWatcher::StateWatcher(const pc::Program& program, std::function<bool(int)> wanted,
                           std::function<void(const FrameState&)> take)
    : program_(&program), wanted_(std::move(wanted)), take_(std::move(take)) {}

void StateWatcher::frameShown(const headless::Frame& frame) {
  const Parts& parts = partsOf(program_);
  // Shown at the frame's key check, after the frame loop has turned the
  // solid for the next frame: the solid this frame drew is the one the
  // frame before left, and the first frame drew the model as built.
  if (wanted_(frame.number)) {
    FrameState state;
    state.program = program_;
    state.frame = frame.number;
    if (havePrevious_) {
      state.solid = previous_;
    } else {
      const solids::Solid running = *parts.solid;
      parts.build();
      state.solid = *parts.solid;
      *parts.solid = running;
      solids::computeNormals(state.solid);  // as the frame loop does before its first frame
    }
    state.light = solids::light;
    state.colourBase = solids::colourBase;
    state.shadeMax = solids::shadeMax;
    state.dac = *frame.dac;
    state.shown.emplace();
    std::copy(frame.pixels, frame.pixels + mode13::kPageBytes, state.shown->begin());
    take_(state);
  }
  previous_ = *parts.solid;
  havePrevious_ = true;
}

Outcome explainRun(const Request& request) {
  Outcome outcome;
  std::optional<FrameState> taken;
  StateWatcher watcher(
      *request.program, [&request](int frame) { return frame == request.frame; },
      [&taken](const FrameState& state) { taken = state; });
  headless::Options options;
  options.startKey = request.startKey;
  options.keys = request.keys;
  options.lastFrame = request.frame;
  options.onFrame = [&watcher](const headless::Frame& frame) { watcher.frameShown(frame); };
  const headless::Result result = headless::run(*request.program, options);
  if (!taken) {
    const std::string last = std::to_string(result.frames - 1);
    const std::string why = result.frames == 0 ? "the run shows no frame"
                            : result.stalled   ? "the run stops after frame " + last + " without ending"
                                               : "the run ends after frame " + last + ", where its ESC is read";
    outcome.error = "frame " + std::to_string(request.frame) + " is never shown: " + why;
    return outcome;
  }
  outcome.explanation = explainFrame(*taken);
  outcome.explanation->keys = keysText(request.keys);
  outcome.explanation->startKey = replay::keyName(request.startKey);
  return outcome;
}

}  // namespace explain
