// The soak's and the fuzz targets' checks of a run (run_checks.h).
#include "tests/run_checks/run_checks.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <utility>

#include "distance_demo/distance_demo.h"
#include "flat_demo/flat_demo.h"
#include "mode13/mode13.h"
#include "pc/heap.h"
#include "pc/pc.h"
#include "solids/solids.h"
#include "tests/run_checks/light_reach.h"

namespace reliability {

namespace {

bool finite(const math3d::Point3& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}
// Without squares, which would underflow near the nearest distance, 1e-300.
double distanceOf(const math3d::Point3& p) { return std::hypot(std::hypot(p.x, p.y), p.z); }
bool same(const math3d::Point3& a, const math3d::Point3& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}
// Equal up to a few rounding steps of a value of size `scale`.
bool near(const math3d::Point3& a, const math3d::Point3& b, double scale) {
  const double tolerance = 1e-12 * scale;
  return std::fabs(a.x - b.x) <= tolerance &&
         std::fabs(a.y - b.y) <= tolerance &&
         std::fabs(a.z - b.z) <= tolerance;
}
std::string describe(const math3d::Point3& p) {
  std::ostringstream text;
  text.precision(17);
  text << "(" << p.x << ", " << p.y << ", " << p.z << ")";
  return text.str();
}

}  // namespace

const pc::Program& programOf(Demo demo) {
  return demo == Demo::distance ? distance_demo::program : flat_demo::program;
}

const char* nameOf(Demo demo) { return programOf(demo).name; }

bool KeyboardModel::type(pc::Key key) {
  if (full()) return false;
  buffer_.push_back(key);
  return true;
}

std::uint8_t KeyboardModel::read() {
  if (pending_) {
    const std::uint8_t code = *pending_;
    pending_.reset();
    return code;
  }
  const pc::Key key = buffer_.front();
  buffer_.pop_front();
  if (key.character == 0) pending_ = key.scanCode;
  return key.character;
}

// A pixel lies in the ramp when its top two bits are the ramp's. Eight
// pixels at a time, since the sanitizer build runs this for 400,000 frames.
bool frameWithinRamp(const std::uint8_t* pixels, std::uint8_t base) {
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  constexpr std::uint64_t kTop2 = 0xC0C0C0C0C0C0C0C0ull;
  // 80h in each byte of v that is not zero, and nothing else.
  auto nonZeroBytes = [](std::uint64_t v) { return (((v & kLow7) + kLow7) | v) & kHigh; };
  const std::uint64_t baseBytes = base * 0x0101010101010101ull;
  std::uint64_t outside = 0;
  for (std::size_t i = 0; i < pc::kFrameMemoryBytes; i += 8) {
    std::uint64_t eight;
    std::memcpy(&eight, pixels + i, sizeof eight);
    outside |= nonZeroBytes(eight) & nonZeroBytes((eight & kTop2) ^ baseBytes);
  }
  return outside == 0;
}

RunChecker::RunChecker(Demo demo, Stream stream) : demo_(demo), stream_(std::move(stream)) {
  std::stable_sort(stream_.keys.begin(), stream_.keys.end(),
                   [](const auto& a, const auto& b) { return a.frame < b.frame; });
  // The instruction screen reads the start key; a key without a character
  // leaves its second code for the first frame.
  model_.type(stream_.startKey);
  model_.read();
}

headless::Options RunChecker::options() {
  headless::Options options;
  options.startKey = stream_.startKey;
  options.keys = stream_.keys;
  options.lastFrame = stream_.lastFrame;
  if (stream_.lastFrame >= 0) options.frameLimit = stream_.lastFrame + kDrainFrames + 2;
  options.onFrame = [this](const headless::Frame& frame) { onFrame(frame); };
  return options;
}

void RunChecker::onFrame(const headless::Frame& frame) {
  ++counts_.frames;
  if (ended_) {
    fail(frame.number, "a frame was shown after ESC had been read");
    return;
  }
  if (frame.number != nextFrame_) fail(frame.number, "frame number out of order, expected " + std::to_string(nextFrame_));
  nextFrame_ = frame.number + 1;

  checkState(frame.number);
  checkPixels(frame);
  checkDac(frame);
  if (pc::heapBytesInUse() != static_cast<std::size_t>(mode13::kPageBytes)) {
    fail(frame.number, "heap holds " + std::to_string(pc::heapBytesInUse()) + " bytes, not one page");
  }

  // The keys of this frame, then the final ESC, then the frame loop's poll.
  for (; nextKey_ < stream_.keys.size() && stream_.keys[nextKey_].frame <= frame.number; ++nextKey_) {
    if (stream_.keys[nextKey_].frame == frame.number) typeKey(stream_.keys[nextKey_].key);
  }
  if (frame.number == stream_.lastFrame) typeKey(pc::kEscKey);
  previousLight_ = solids::light.position;
  previousColourBase_ = solids::colourBase;
  acted_.reset();
  if (model_.keyWaiting()) {
    acted_ = model_.read();
    ++counts_.charactersRead;
    if (*acted_ == pc::kEsc) ended_ = true;
  }
}

void RunChecker::finish(const headless::Result& result) {
  const int last = nextFrame_ - 1;
  if (!ended_) {
    fail(last, "the stream never lets the program read ESC");
    return;
  }
  if (result.stalled) fail(last, "the run stalled");
  if (result.exitCode != 0) fail(last, "exit code " + std::to_string(result.exitCode));
  if (result.finalMode != pc::kModeText) fail(last, "the run ended outside text mode");
  if (mode13::graphicsActive != 0) fail(last, "graphicsActive still set");
  if (result.frames != nextFrame_) fail(last, "frames shown: " + std::to_string(result.frames));
}

void RunChecker::typeKey(pc::Key key) {
  ++counts_.keysTyped;
  if (!model_.type(key)) ++counts_.keysDropped;
}

// What the character read after the previous frame did to the light and the ramp.
void RunChecker::checkState(int number) {
  const math3d::Point3 light = solids::light.position;
  if (!finite(light)) {
    fail(number, "light not finite: " + describe(light));
    return;
  }
  const double distance = distanceOf(light);
  counts_.nearestSeen = std::min(counts_.nearestSeen, static_cast<double>(distance));
  counts_.farthestSeen = std::max(counts_.farthestSeen, static_cast<double>(distance));
  // SPACE turns keep the distance only up to rounding, a few units in the
  // last place a turn; far below this slack in any run.
  constexpr double kSlack = 1e-9;
  if (demo_ == Demo::distance) {
    if (lightReach(light.x, light.y, light.z) == Reach::kFails) {
      fail(number, "light where a frame's arithmetic fails: " + describe(light));
    }
  } else if (std::fabs(distance - 1.0) > kSlack) {
    fail(number, "flat demo's light not a unit direction: " + describe(light));
  }

  std::uint8_t expectedBase = number == 0 ? std::uint8_t{0} : previousColourBase_;
  if (number > 0 && acted_ == pc::kEnter) {
    expectedBase = static_cast<std::uint8_t>(expectedBase + 64);
    ++counts_.rampChanges;
  }
  if (solids::colourBase != expectedBase) {
    fail(number, "colourBase " + std::to_string(solids::colourBase) + ", expected " + std::to_string(expectedBase));
  }
  if (number == 0) {
    const math3d::Point3 start = demo_ == Demo::distance ? distance_demo::kLightStart : math3d::Point3{0, 0, 1};
    if (!same(light, start)) fail(number, "first frame's light " + describe(light));
    return;
  }
  checkLightMove(number, light);
}

void RunChecker::checkLightMove(int number, const math3d::Point3& light) {
  const math3d::Point3 before = previousLight_;
  const double distanceBefore = distanceOf(before);
  const int character = acted_ ? *acted_ : -1;
  const bool scales = demo_ == Demo::distance;
  // A key that moves the light moves it unless a frame's arithmetic fails
  // at its place (the distance demo's; the flat demo's light is a direction);
  // right at the edge either outcome is fair: the program decides with its
  // own rounding.
  // True when the light stayed where it was.
  const auto judge = [&](const math3d::Point3& wanted, const std::string& what) {
    const Reach reach = scales ? lightReach(wanted.x, wanted.y, wanted.z) : Reach::kSound;
    const bool stayed = same(light, before);
    const bool moved = near(light, wanted, distanceBefore);
    if (reach == Reach::kEdge ? !(stayed || moved) : (reach == Reach::kSound ? !moved : !stayed)) {
      fail(number, what + " the light from " + describe(before) + " to " + describe(light) +
                       (reach == Reach::kSound ? " (a move was due)" : " (where the arithmetic fails: none was due)"));
    }
    return stayed && !moved;
  };
  if (character == pc::kSpace) {
    // 2 degrees about Y, from +z toward +x.
    ++counts_.turns;
    const double angle = 2.0 * 3.14159265358979323846 / 180.0;
    const math3d::Point3 turned{before.x * std::cos(angle) + before.z * std::sin(angle), before.y,
                                before.z * std::cos(angle) - before.x * std::sin(angle)};
    if (judge(turned, "SPACE did not turn the light by 2 degrees: it took")) ++counts_.turnsRefused;
  } else if (scales && (character == 'q' || character == 'Q' || character == 'a' || character == 'A')) {
    const bool nearer = character == 'q' || character == 'Q';
    const double factor = nearer ? 0.99 : 1.01;
    const math3d::Point3 scaled{before.x * factor, before.y * factor, before.z * factor};
    const bool refused = judge(scaled, std::string(1, static_cast<char>(character)) + " moved");
    ++(nearer ? (refused ? counts_.nearerRefused : counts_.nearerMoves)
              : (refused ? counts_.fartherRefused : counts_.fartherMoves));
  } else if (scales && (character == 'r' || character == 'R')) {
    ++counts_.resets;
    if (!same(light, distance_demo::kLightStart)) fail(number, "R left the light at " + describe(light));
  } else if (!same(light, before)) {
    fail(number, (character < 0 ? std::string("no key read, yet the light moved")
                                : "character " + std::to_string(character) + " moved the light") +
                     " from " + describe(before) + " to " + describe(light));
  }
}

void RunChecker::checkPixels(const headless::Frame& frame) {
  const std::uint8_t base = solids::colourBase;
  if (solids::shadeMax != 63) fail(frame.number, "shadeMax " + std::to_string(solids::shadeMax));
  if (base % 64 == 0 && solids::shadeMax == 63 && frameWithinRamp(frame.pixels, base)) return;
  for (std::size_t i = 0; i < pc::kFrameMemoryBytes; ++i) {
    const std::uint8_t pixel = frame.pixels[i];
    if (pixel != 0 && static_cast<std::uint8_t>(pixel - base) > solids::shadeMax) {
      fail(frame.number, "pixel (" + std::to_string(i % 320) + ", " + std::to_string(i / 320) + ") is colour " +
                             std::to_string(pixel) + ", outside the ramp from " + std::to_string(base));
      return;
    }
  }
}

void RunChecker::checkDac(const headless::Frame& frame) {
  if (frame.number == 0) {
    firstDac_ = *frame.dac;
    if (std::memcmp(firstDac_.data(), demo_common::palette.data(), firstDac_.size()) != 0) {
      fail(frame.number, "the DAC does not hold the shade palette");
    }
  } else if (*frame.dac != firstDac_) {
    fail(frame.number, "the DAC changed during the run");
  }
}

void RunChecker::fail(int frame, const std::string& what) {
  const std::string text = std::string(nameOf(demo_)) + " frame " + std::to_string(frame) + ": " + what;
  if (abortOnViolation) {
    std::fprintf(stderr, "%s\n", text.c_str());
    std::abort();
  }
  ++violationCount_;
  if (violations_.size() < kKeptViolations) violations_.push_back(text);
}

}  // namespace reliability
