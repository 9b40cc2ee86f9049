// frame_bench - what one frame of each program costs, against the floor of
// any frame: filling a page and copying it to the screen.
//
// A frame is driven as the programs' frame loops drive it, with the programs'
// own solid, light and palette after their set-up: clear the page, the star
// behind or over the solid, the solid, copy to the screen, spin, poll the
// keyboard. Only the retrace wait is left out: it paces the frames, it does
// no work. One iteration is the spin's whole cycle of 360 frames from the
// set-up on, frames 0..359 as the program shows them, so every orientation
// counts once; every figure below is per frame.
//
// The routines of a frame are measured again one by one, on the very inputs
// those 360 frames hand them, which gives each routine's share of a frame:
// the clear and the copy on the rows each frame's drawing touched.
// Before anything is timed the driver's frames are compared with a headless
// run of each program, and each routine's inputs with what the frame draws.
//
//   frame_bench [Google Benchmark options]     e.g. --benchmark_filter=flat_demo
//
// Each benchmark runs ten times (--benchmark_repetitions=N to choose), and
// the summary takes the medians: "<program> frame / floor = X.XX" for both
// programs (goal 2 or less) and each routine's share of that program's frame.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "distance_demo/distance_demo.h"
#include "flat_demo/flat_demo.h"
#include "math3d/math3d.h"
#include "mode13/mode13.h"
#include "hosts/headless/headless.h"
#include "pc/pc.h"
#include "solids/solids.h"

namespace {

constexpr int kCycle = 360;  // frames in one turn of spinSolid's angle

// The bench's own knowledge of each program (programs/programs.h lists them).
struct Demo {
  const pc::Program* program;
  solids::Solid* solid;  // the program's own solid, which the frame loop spins
  void (*setUp)();
  void (*drawSolid)(solids::Solid, mode13::PageBase);
  math3d::Point3 markerScale;
};

// What runDemo and mainRoutine do before the first frame, past the mode set.
void setUpDistanceDemo() {
  distance_demo::buildCube();
  solids::light.position = distance_demo::kLightStart;
  demo_common::buildShadePalette();
  solids::computeNormals(distance_demo::cube);
}

void setUpFlatDemo() {
  flat_demo::buildPyramid();
  solids::light.position = {0.0, 0.0, 1.0};
  math3d::normalise(solids::light.position);
  demo_common::buildShadePalette();
  solids::computeNormals(flat_demo::pyramid);
}

const Demo kDemos[] = {
    {&distance_demo::program, &distance_demo::cube, setUpDistanceDemo,
     distance_demo::drawSolidDistance, distance_demo::kMarkerScale},
    {&flat_demo::program, &flat_demo::pyramid, setUpFlatDemo, solids::drawSolidFlat,
     flat_demo::kMarkerScale},
};

mode13::PageBase page = nullptr;    // the program's page, from the heap as the program takes it
mode13::PageBase screen = nullptr;  // the adapter's frame memory

// One pass of the frame loop's body, the retrace wait left out. No key is
// ever typed here, so the keyboard poll only costs its call.
void drawFrame(const Demo& demo, std::int16_t& frameAngle) {
  mode13::clearPage(0, page);
  if (demo_common::lightBehindSolid()) demo_common::drawLightMarker(page, demo.markerScale);
  demo.drawSolid(*demo.solid, page);
  if (!demo_common::lightBehindSolid()) demo_common::drawLightMarker(page, demo.markerScale);
  mode13::copyPage(page, screen);
  demo_common::spinSolid(*demo.solid, frameAngle);
  bool keyWaiting = pc::consoleKeyPressed();
  benchmark::DoNotOptimize(keyWaiting);
}

// --- the inputs each routine gets in frames 0..359 ------------------------

struct FrameInputs {
  solids::Solid solid;                 // the program's solid as this frame draws it, before the spin
  std::array<std::int16_t, 3> angles;  // the spin that follows the frame
  solids::Solid projected;             // the drawing's working copy, projected
  std::array<solids::Face, solids::kMaxFaces> visibleFaces;
  int visibleCount;
  mode13::PageState drawn;  // the page's rows the frame's drawing touched, as mode13 knows them
};

struct Recording {
  std::vector<FrameInputs> frames;
};

std::map<std::string, Recording> recordings;

[[noreturn]] void fail(const char* demo, const char* what) {
  std::fprintf(stderr, "frame_bench: %s: %s\n", demo, what);
  std::exit(1);
}

std::uint64_t digest(const std::uint8_t* bytes) {
  std::uint64_t hash = 0xCBF29CE484222325u;
  for (int i = 0; i < mode13::kPageBytes; ++i) {
    hash ^= bytes[i];
    hash *= 0x100000001B3u;
  }
  return hash;
}

// The pixels a drawing covered on a page first filled with a colour the drawing never uses.
constexpr std::uint8_t kUntouched = 200;
std::vector<bool> covered(const std::uint8_t* bytes) {
  std::vector<bool> mask(mode13::kPageBytes);
  for (int i = 0; i < mode13::kPageBytes; ++i) mask[static_cast<std::size_t>(i)] = bytes[i] != kUntouched;
  return mask;
}

// Frames 0..359 of a headless run of the program, as digests of the screen.
std::vector<std::uint64_t> programFrames(const Demo& demo) {
  std::vector<std::uint64_t> digests;
  headless::Options options;
  options.lastFrame = kCycle - 1;
  options.onFrame = [&digests](const headless::Frame& frame) { digests.push_back(digest(frame.pixels)); };
  const headless::Result result = headless::run(*demo.program, options);
  if (result.exitCode != 0 || digests.size() != static_cast<std::size_t>(kCycle)) {
    fail(demo.program->name, "the headless run failed");
  }
  return digests;
}

// Runs the driver over frames 0..359, checks it against the program itself,
// and keeps the inputs every routine receives on the way.
void recordAndCheck(const Demo& demo, const std::vector<std::uint64_t>& expected) {
  demo.setUp();
  Recording recording;

  std::int16_t frameAngle = 0;
  for (int number = 0; number < kCycle; ++number) {
    FrameInputs inputs{};
    inputs.solid = *demo.solid;
    inputs.angles = demo_common::spinAngles(frameAngle);
    inputs.projected = *demo.solid;
    solids::projectSolid(inputs.projected);
    for (int face = 1; face <= solids::facesInUse(inputs.projected); ++face) {
      if (solids::faceVisible(solids::faceAt(inputs.projected, face), inputs.projected)) {
        inputs.visibleFaces[static_cast<std::size_t>(inputs.visibleCount++)] = solids::faceAt(inputs.projected, face);
      }
    }

    // The fills cover exactly what the program's drawing of the solid covers.
    mode13::clearPage(kUntouched, page);
    demo.drawSolid(*demo.solid, page);
    const std::vector<bool> drawn = covered(page);
    mode13::clearPage(kUntouched, page);
    for (int i = 0; i < inputs.visibleCount; ++i) {
      solids::fillFace(inputs.projected, inputs.visibleFaces[static_cast<std::size_t>(i)], page);
    }
    if (covered(page) != drawn) fail(demo.program->name, "the recorded fills differ from the program's drawing");

    drawFrame(demo, frameAngle);
    if (digest(screen) != expected[static_cast<std::size_t>(number)]) {
      fail(demo.program->name, "a frame differs from the program's own");
    }
    inputs.drawn = mode13::pageState(page);
    if (!inputs.drawn.known || inputs.drawn.colour != 0) fail(demo.program->name, "the page's rows are not known after a frame");
    recording.frames.push_back(inputs);
  }
  recordings[demo.program->name] = recording;
}

// --- benchmarks, each iteration covering frames 0..359 --------------------

void perFrame(benchmark::State& state) {
  state.counters["per_frame"] =
      benchmark::Counter(kCycle, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The floors write the page and the screen themselves: mode13 is told.
void wroteBehindMode13() {
  mode13::touchRows(page, 0, mode13::kPageHeight - 1);
  mode13::touchRows(screen, 0, mode13::kPageHeight - 1);
}

void floorOfFrame(benchmark::State& state) {
  for (auto _ : state) {
    for (int number = 0; number < kCycle; ++number) {
      std::memset(page, 0, mode13::kPageBytes);
      benchmark::DoNotOptimize(page);
      benchmark::ClobberMemory();
      std::memcpy(screen, page, mode13::kPageBytes);
      benchmark::DoNotOptimize(screen);
      benchmark::ClobberMemory();
    }
  }
  wroteBehindMode13();
  perFrame(state);
}

// The floor's two halves alone, to set clearPage and copyPage against.
void floorFill(benchmark::State& state) {
  for (auto _ : state) {
    for (int number = 0; number < kCycle; ++number) {
      std::memset(page, 0, mode13::kPageBytes);
      benchmark::DoNotOptimize(page);
      benchmark::ClobberMemory();
    }
  }
  wroteBehindMode13();
  perFrame(state);
}

void floorCopy(benchmark::State& state) {
  for (auto _ : state) {
    for (int number = 0; number < kCycle; ++number) {
      std::memcpy(screen, page, mode13::kPageBytes);
      benchmark::DoNotOptimize(screen);
      benchmark::ClobberMemory();
    }
  }
  wroteBehindMode13();
  perFrame(state);
}

void wholeFrame(benchmark::State& state, const Demo& demo) {
  demo.setUp();
  const solids::Solid start = *demo.solid;
  for (auto _ : state) {
    *demo.solid = start;  // frame 0 again: one iteration is frames 0..359
    std::int16_t frameAngle = 0;
    for (int number = 0; number < kCycle; ++number) drawFrame(demo, frameAngle);
    benchmark::ClobberMemory();
  }
  perFrame(state);
}

// The clear and the copy cost what the rows the frame's drawing touched
// cost: each frame's rows are named, as its drawing names them, and cleared.
void clearPageOnly(benchmark::State& state, const Demo& demo) {
  const Recording& recording = recordings.at(demo.program->name);
  mode13::clearPage(0, page);
  for (auto _ : state) {
    for (const FrameInputs& inputs : recording.frames) {
      mode13::touchRows(page, inputs.drawn.top, inputs.drawn.bottom);
      mode13::clearPage(0, page);
      benchmark::ClobberMemory();
    }
  }
  perFrame(state);
}

// Each frame's rows named, copied to the screen (with the rows the screen
// holds from the frame before), then cleared for the next: the clear, timed
// alone above, is taken off in the summary.
void copyAndClearOnly(benchmark::State& state, const Demo& demo) {
  const Recording& recording = recordings.at(demo.program->name);
  mode13::clearPage(0, page);
  for (auto _ : state) {
    for (const FrameInputs& inputs : recording.frames) {
      mode13::touchRows(page, inputs.drawn.top, inputs.drawn.bottom);
      mode13::copyPage(page, screen);
      mode13::clearPage(0, page);
      benchmark::ClobberMemory();
    }
  }
  perFrame(state);
}

void fillFaceOnly(benchmark::State& state, const Demo& demo) {
  const Recording& recording = recordings.at(demo.program->name);
  for (auto _ : state) {
    for (const FrameInputs& inputs : recording.frames) {
      for (int i = 0; i < inputs.visibleCount; ++i) {
        solids::fillFace(inputs.projected, inputs.visibleFaces[static_cast<std::size_t>(i)], page);
      }
      benchmark::ClobberMemory();
    }
  }
  perFrame(state);
}

// The star as the frame draws it, for the program's light.
void drawLightMarkerOnly(benchmark::State& state, const Demo& demo) {
  demo.setUp();
  for (auto _ : state) {
    for (int number = 0; number < kCycle; ++number) {
      demo_common::drawLightMarker(page, demo.markerScale);
      benchmark::ClobberMemory();
    }
  }
  perFrame(state);
}

void rotateSolidOnly(benchmark::State& state, const Demo& demo) {
  const Recording& recording = recordings.at(demo.program->name);
  for (auto _ : state) {
    for (const FrameInputs& inputs : recording.frames) {
      solids::Solid solid = inputs.solid;
      solids::rotateSolid(solid, inputs.angles[0], inputs.angles[1], inputs.angles[2]);
      benchmark::DoNotOptimize(solid);
    }
  }
  perFrame(state);
}

void projectSolidOnly(benchmark::State& state, const Demo& demo) {
  const Recording& recording = recordings.at(demo.program->name);
  for (auto _ : state) {
    for (const FrameInputs& inputs : recording.frames) {
      solids::Solid solid = inputs.solid;  // the drawing projects its own copy too
      solids::projectSolid(solid);
      benchmark::DoNotOptimize(solid);
    }
  }
  perFrame(state);
}

// --- the summary ----------------------------------------------------------

const char* const kRoutines[] = {"clearPage", "copyPage", "fillFace", "drawLightMarker", "rotateSolid", "projectSolid"};

// The console's report, and each benchmark's time per frame in microseconds:
// the median over the repetitions, or the one run's time without them.
class CollectingReporter final : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const double microseconds = run.GetAdjustedRealTime() / kCycle;
      if (run.run_type == Run::RT_Iteration) {
        single_[run.run_name.function_name] = microseconds;
      } else if (run.aggregate_name == "median") {
        median_[run.run_name.function_name] = microseconds;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  bool has(const std::string& name) const { return median_.count(name) != 0 || single_.count(name) != 0; }
  double perFrame(const std::string& name) const {
    return median_.count(name) != 0 ? median_.at(name) : single_.at(name);
  }

 private:
  std::map<std::string, double> median_;
  std::map<std::string, double> single_;
};

// A routine's time per frame in one program's frames, if measured; the
// copy's is that of the copy and the clear less the clear's.
std::optional<double> routineTime(const CollectingReporter& reporter, const char* demo, const std::string& routine) {
  const std::string prefix = std::string(demo) + "/";
  if (routine == "copyPage") {
    if (!reporter.has(prefix + "copyAndClearPage") || !reporter.has(prefix + "clearPage")) return std::nullopt;
    return reporter.perFrame(prefix + "copyAndClearPage") - reporter.perFrame(prefix + "clearPage");
  }
  if (!reporter.has(prefix + routine)) return std::nullopt;
  return reporter.perFrame(prefix + routine);
}

void printSummary(const CollectingReporter& reporter) {
  const char* const floorName = "floor/memset_memcpy_64000";
  std::printf("\nPer frame, over frames 0..359 (the retrace wait left out):\n");
  if (reporter.has(floorName)) {
    std::printf("floor (memset + memcpy of 64000 bytes) = %.3f us\n", reporter.perFrame(floorName));
  }
  // The clear and the copy set against the whole page's memset and memcpy.
  const std::map<std::string, std::string> halves = {{"clearPage", "floor/memset_64000"},
                                                     {"copyPage", "floor/memcpy_64000"}};
  for (const Demo& demo : kDemos) {
    const std::string frameName = std::string(demo.program->name) + "/frame";
    if (!reporter.has(frameName)) continue;
    const double frame = reporter.perFrame(frameName);
    std::printf("%s frame = %.3f us\n", demo.program->name, frame);
    if (reporter.has(floorName)) {
      const double ratio = frame / reporter.perFrame(floorName);
      std::printf("%s frame / floor = %.2f (goal <= 2.00: %s)\n", demo.program->name, ratio, ratio <= 2.0 ? "met" : "not met");
    }
    double measured = 0.0;
    for (const char* routine : kRoutines) {
      const std::optional<double> time = routineTime(reporter, demo.program->name, routine);
      if (!time) continue;
      measured += *time;
      std::printf("  %-15s %7.3f us  %5.1f %%", routine, *time, 100.0 * *time / frame);
      if (const auto half = halves.find(routine); half != halves.end() && reporter.has(half->second)) {
        std::printf("  (%.2f of %s)", *time / reporter.perFrame(half->second), half->second.c_str() + 6);
      }
      std::printf("\n");
    }
    const double rest = frame - measured;
    if (rest >= 0.0) {
      std::printf("  %-15s %7.3f us  %5.1f %%  (shading, visibility, copies, the spin's angles, the key poll)\n",
                  "the rest", rest, 100.0 * rest / frame);
    } else {
      // Each routine is timed on its own; on a noisy machine their medians
      // can add up to more than the frame's.
      std::printf("  %-15s   below the noise (the routines' medians add up to %.3f us more than the frame)\n",
                  "the rest", -rest);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The headless runs come first: each starts on a fresh machine, whose heap
  // holds no page taken before it.
  std::vector<std::vector<std::uint64_t>> programsFrames;
  for (const Demo& demo : kDemos) programsFrames.push_back(programFrames(demo));
  math3d::buildTrigTables();
  mode13::buildRowOffsets();
  mode13::PageHandle handle = nullptr;
  mode13::allocPage(handle, page);
  screen = mode13::screenBase();
  for (std::size_t i = 0; i < std::size(kDemos); ++i) recordAndCheck(kDemos[i], programsFrames[i]);
  std::printf("Driver checked: frames 0..359 of both programs equal their headless runs.\n");

  const auto unit = benchmark::kMicrosecond;
  benchmark::RegisterBenchmark("floor/memset_memcpy_64000", floorOfFrame)->Unit(unit);
  benchmark::RegisterBenchmark("floor/memset_64000", floorFill)->Unit(unit);
  benchmark::RegisterBenchmark("floor/memcpy_64000", floorCopy)->Unit(unit);
  for (const Demo& demo : kDemos) {
    const std::string name = demo.program->name;
    benchmark::RegisterBenchmark((name + "/frame").c_str(), wholeFrame, demo)->Unit(unit);
    benchmark::RegisterBenchmark((name + "/clearPage").c_str(), clearPageOnly, demo)->Unit(unit);
    benchmark::RegisterBenchmark((name + "/copyAndClearPage").c_str(), copyAndClearOnly, demo)->Unit(unit);
    benchmark::RegisterBenchmark((name + "/fillFace").c_str(), fillFaceOnly, demo)->Unit(unit);
    benchmark::RegisterBenchmark((name + "/drawLightMarker").c_str(), drawLightMarkerOnly, demo)->Unit(unit);
    benchmark::RegisterBenchmark((name + "/rotateSolid").c_str(), rotateSolidOnly, demo)->Unit(unit);
    benchmark::RegisterBenchmark((name + "/projectSolid").c_str(), projectSolidOnly, demo)->Unit(unit);
  }

  // A shared machine's load comes and goes: unless told otherwise, every
  // benchmark runs ten times for a tenth of a second, in a random order among
  // the others, and the summary takes the medians.
  std::vector<char*> arguments(argv, argv + argc);
  bool repetitionsGiven = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0) repetitionsGiven = true;
  }
  char repetitions[] = "--benchmark_repetitions=10";
  char interleaving[] = "--benchmark_enable_random_interleaving=true";
  char minimumTime[] = "--benchmark_min_time=0.1";
  char aggregatesOnly[] = "--benchmark_display_aggregates_only=true";
  if (!repetitionsGiven) {
    arguments.insert(arguments.begin() + 1, {repetitions, interleaving, minimumTime, aggregatesOnly});
  }
  int argumentCount = static_cast<int>(arguments.size());
  arguments.push_back(nullptr);
  benchmark::Initialize(&argumentCount, arguments.data());
  if (benchmark::ReportUnrecognizedArguments(argumentCount, arguments.data())) return 1;
  CollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  printSummary(reporter);
  mode13::freePage(handle);
  return 0;
}
