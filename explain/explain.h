// explain.h - a frame, explained: the steps one frame of a program is drawn
// in, each with the numbers its routine computed and the bytes it wrote.
//
// explainRun runs the program on the headless machine up to the frame and
// takes the state the frame was drawn from: the program's solid as it stood
// (turned by every frame before), the light, colourBase and shadeMax, the
// palette, and the frame's own bytes. explainFrame then draws the frame again
// from that state, step by step, on pages of its own, through the routines
// the program calls: clearPage, drawLightMarker, projectSolid, faceVisible,
// the shading, fillFace and copyPage. The numbers come from the routines too
// (lightMarkerRays, visibility, distanceShade, flatShade, edgeTable), so
// every figure shown is the one the frame used. The programs run as ever and
// pay nothing for it: while it draws, the explainer sets the modules' public
// variables (light, colourBase, shadeMax) to the state's values, and puts
// back what they held when it is done.
//
// The steps, in the frame's order:
//   clear   clearPage(0, page): all 64000 bytes black
//   marker  drawLightMarker: the light's star, first when the light's z is
//           below 0 (behind the solid's centre), else after the solid
//   solid   the drawing routine's copy of the solid, projected (projectSolid)
//   face    one for each face, in face-number order: faceVisible's
//           differences, 16-bit products and verdict; for a visible face its
//           shade term by term, fillFace's edge table and the spans it wrote
//   show    waitRetrace, then copyPage from the page to the screen
// A step records every byte it wrote, in runs, and the page (for show, the
// screen) after it. After the show step the screen holds the frame the run
// showed, byte for byte.
//
// Every step is also described in plain English with the routines' names:
// a title, a few paragraphs and tables of the numbers, which the page of
// capture --explain and the web page's step-through show as they are.
//
//   explain::Request request{&distance_demo::program, pc::kEnterKey, {{10, pc::kSpaceKey}}, 40};
//   const explain::Outcome outcome = explain::explainRun(request);
//   if (!outcome.explanation) { print outcome.error; exit 2 }   // "frame 40 is never shown: ..."
//   const std::string json = explain::toJson(*outcome.explanation);
//
// One explanation at a time: the pages it draws on are its own, not the
// caller's. Uses the headless machine, the programs and their modules; used
// by the capture tool and the web page's explainer.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "demo_common/demo_common.h"
#include "distance_demo/distance_demo.h"
#include "hosts/headless/headless.h"
#include "math3d/math3d.h"
#include "mode13/mode13.h"
#include "pc/adapter.h"
#include "pc/keyboard.h"
#include "pc/run.h"
#include "replay/key_script.h"
#include "solids/solids.h"

namespace explain {

using Page = std::array<std::uint8_t, mode13::kPageBytes>;

// What a frame is drawn from: the program's state while it drew it.
struct FrameState {
  const pc::Program* program = nullptr;  // distance_demo::program or flat_demo::program
  int frame = 0;                         // the frame's number in its run; 0 is the first in mode 13h
  solids::Solid solid{};                 // the program's solid, as turned for this frame
  math3d::Vertex light{};                // solids::light
  std::uint8_t colourBase = 0;
  std::uint8_t shadeMax = 0;
  pc::Dac dac{};                         // the palette the frame was shown with
  std::optional<Page> shown;             // the frame's own bytes, when a run showed it
};

// Bytes a step wrote: offset .. offset + length - 1 := colour, offsets into
// the page (row-major, 320 a row).
struct Run {
  int offset;
  int length;
  std::uint8_t colour;
};

// --- what each step computed ---------------------------------------------

struct ClearStep {
  std::uint8_t colour;
};

struct MarkerRayStep {
  int degrees;                // 45 i
  int length;                 // 8 on the axes, 5 on the diagonals
  demo_common::MarkerRay ray; // from (sx, sy) to its end, in its colour
  int pixels;                 // the pixels drawLine set for it (on the page or not)
};

struct MarkerStep {
  math3d::Point3 light;        // the light's position
  double lightLength;          // its distance from the origin, Sqrt((x x + y y) + z z)
  math3d::Point3 scale;        // the program's kMarkerScale
  math3d::Point3 scaled;       // the light scaled by it (scalePoint)
  double perspective;          // f at the scaled z (perspectiveFactor, depth 0)
  std::int16_t sx, sy;         // the scaled light projected (projectVertex)
  bool beforeSolid;            // z < 0: drawn before the solid
  std::uint8_t colour;         // shadeMax + colourBase
  std::array<MarkerRayStep, demo_common::kMarkerRays> rays;
};

struct VertexStep {
  int number;
  math3d::Point3 position;  // as turned for this frame
  double perspective;       // f of its projection
  std::int16_t sx, sy;
};

enum class Shading { distance, flat };

struct SolidStep {
  const char* routine;       // "drawSolidDistance" or "drawSolidFlat"
  const char* solidName;     // "cube" or "pyramid"
  Shading shading;
  std::int16_t offsetX, offsetY, offsetZ;
  std::vector<VertexStep> vertices;
  math3d::Point3 light;
  double lightLength;        // |L|
  double reciprocal;         // distance shading: lightReciprocal(L)
};

struct CornerStep {
  int corner;  // 1..vertexCount of the face
  int vertex;  // the vertex it names
  math3d::Point3 position;
  std::int16_t sx, sy;
};

struct EdgeStep {
  int fromCorner, toCorner;
  std::int16_t x1, y1, x2, y2;  // as the face lists them
};

struct RowStep {
  int y;
  int left;   // the edge table's columns: leftmost crossing truncated
  int right;  // rightmost rounded; drawSpan sets left .. right - 1
  int from;   // the columns the span wrote, from .. to; from > to: none
  int to;
};

struct FaceStep {
  int number;
  std::vector<CornerStep> corners;
  math3d::Point3 normal;                       // turned with the solid
  solids::Visibility visibility;
  std::optional<distance_demo::DistanceShade> distance;  // a visible face of distance_demo
  std::optional<solids::FlatShade> flat;                 // a visible face of flat_demo
  std::uint8_t colour = 0;                     // the colour it was filled with
  std::vector<EdgeStep> edges;                 // the boundary, corner 1 to 2, ..., last to 1
  std::vector<RowStep> rows;                   // the edge table's rows, top to bottom
  int pixels = 0;                              // bytes fillFace wrote
};

struct ShowStep {
  bool frameKnown;  // the state came with the frame's own bytes
  int differing;    // bytes of the screen that differ from them (0: the same frame)
};

// --- a step and the whole frame -----------------------------------------------

struct Table {
  std::string caption;
  std::vector<std::string> columns;
  std::vector<std::vector<std::string>> rows;
};

struct Step {
  std::string routine;  // the routines it runs, by their names
  std::string title;
  std::vector<std::string> text;  // paragraphs, plain English
  std::vector<Table> tables;
  std::variant<ClearStep, MarkerStep, SolidStep, FaceStep, ShowStep> detail;
  std::vector<Run> writes;  // to the page; for show, to the screen
  Page after;               // the page after the step; for show, the screen
};

struct Explanation {
  std::string program;      // its name
  int frame = 0;
  std::string keys;         // the key script as the notation writes it, "" for none
  std::string startKey;     // the start key's name
  FrameState state;
  std::vector<Step> steps;
  bool matchesFrame = false;  // the state's frame bytes are known and the screen holds them
};

// The frame drawn again from the state, step by step. The state's program
// must be one of the two (programs/programs.h). When no run has filled the
// tables the routines read yet (sines and cosines, the rows' offsets), the
// modules' start-up fills them first.
Explanation explainFrame(const FrameState& state);

// --- from a run ---------------------------------------------------------

struct Request {
  const pc::Program* program = nullptr;
  pc::Key startKey = pc::kEnterKey;
  std::vector<replay::FrameKey> keys;  // by frame, as capture --keys gives them
  int frame = 0;
};

struct Outcome {
  std::optional<Explanation> explanation;
  std::string error;  // when there is none: why, one line ("frame 40 is never shown: ...")
};

// Runs the program on the headless machine with the request's keys, ESC
// typed after the frame, and explains the frame. No explanation when the
// run never shows it (an ESC of the script ends it first, or it stalls).
Outcome explainRun(const Request& request);

// Follows a run of one of the two programs frame by frame: give its
// frameShown to headless::Options::onFrame. For each frame that `wanted`
// accepts, `take` is handed the state the frame was drawn from, while the
// frame is shown. What it keeps between frames is a copy of the solid.
class StateWatcher {
 public:
  StateWatcher(const pc::Program& program, std::function<bool(int frame)> wanted,
               std::function<void(const FrameState&)> take);
  void frameShown(const headless::Frame& frame);

 private:
  const pc::Program* program_;
  std::function<bool(int)> wanted_;
  std::function<void(const FrameState&)> take_;
  bool havePrevious_ = false;
  solids::Solid previous_{};  // the solid as the frame just shown left it: the next one's
};

// The explanation as JSON: the program, the frame, the keys, the palette
// (256 entries of 8-bit red, green, blue), the state, and each step with its
// routine, title, text, tables, the numbers it computed in full precision,
// and its writes as [offset, length, colour] runs.
std::string toJson(const Explanation& explanation);
// A request that cannot be met, as JSON: {"error": "the one line"}.
std::string errorJson(const std::string& message);

}  // namespace explain
