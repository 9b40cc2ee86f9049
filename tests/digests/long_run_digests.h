// long_run_digests.h - both programs for 100,000 frames under a fixed mixed
// key stream, digested frame by frame: every pixel and the DAC as shown, and
// the state the next frame is drawn from, bit for bit (the solid's vertices
// and normals, the light, the ramp). The same digests on every machine and
// with either extended arithmetic mean the same run, to the last bit.
//
//   const std::vector<BlockDigest> blocks = runDigests(Demo::distance);
//
// The key stream types a key after every frame: A, Q and SPACE held in
// turns for runs of up to 2,000 frames (out to the farthest distance and
// back, round and behind the solid), ENTER, R and now and then any other
// character, chosen by a fixed generator.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "distance_demo/distance_demo.h"
#include "flat_demo/flat_demo.h"
#include "hosts/headless/headless.h"
#include "pc/keyboard.h"
#include "tests/random.h"
#include "solids/solids.h"

namespace long_runs {

enum class Demo { distance, flat };

inline constexpr int kFrames = 100'000;
inline constexpr int kBlockFrames = 10'000;
inline constexpr int kBlocks = kFrames / kBlockFrames;

// One block of frames: the digest of what was shown and of the state.
struct BlockDigest {
  std::uint64_t frames;
  std::uint64_t state;
};

// Four interleaved lanes of a multiply-xorshift hash over 64-bit words,
// folded into one: order-sensitive, and cheap enough for 64,000 bytes a frame.
class Digest {
 public:
  void add(const void* data, std::size_t bytes) {
    const auto* byte = static_cast<const unsigned char*>(data);
    std::size_t i = 0;
    for (; i + 32 <= bytes; i += 32) {
      for (int lane = 0; lane < 4; ++lane) {
        std::uint64_t word;
        std::memcpy(&word, byte + i + 8 * lane, sizeof word);
        mix(lanes_[lane], word);
      }
    }
    for (; i < bytes; ++i) mix(lanes_[0], byte[i]);
  }
  std::uint64_t value() const {
    std::uint64_t result = 0x243F6A8885A308D3u;
    for (const std::uint64_t lane : lanes_) mix(result, lane);
    return result;
  }

 private:
  static void mix(std::uint64_t& hash, std::uint64_t word) {
    hash = (hash ^ word) * 0x9E3779B97F4A7C15u;
    hash ^= hash >> 29;
  }
  std::array<std::uint64_t, 4> lanes_{1, 2, 3, 4};
};

using testing_support::Random;

inline std::vector<headless::ScriptedKey> mixedKeys(std::uint64_t seed) {
  Random random(seed);
  std::vector<headless::ScriptedKey> keys;
  auto key = [](char c) { return pc::keyForCharacter(static_cast<std::uint8_t>(c)); };
  int frame = 0;
  while (frame < kFrames - 1) {
    const int pick = random.below(10);
    const char held = pick < 3 ? 'a' : pick < 6 ? 'q' : pick < 8 ? ' ' : 0;
    if (held != 0) {
      const int count = 1 + random.below(2000);
      for (int i = 0; i < count && frame < kFrames - 1; ++i) keys.push_back({frame++, key(held)});
    } else {
      const char single[] = {'\r', 'r', 'A', 'Q', 'x', '7'};
      keys.push_back({frame++, key(single[random.below(6)])});
    }
  }
  return keys;
}

inline std::vector<BlockDigest> runDigests(Demo demo) {
  headless::Options options;
  options.keys = mixedKeys(demo == Demo::distance ? 0xD157'A4CE'0000'0001u : 0xF1A7'0000'0000'0001u);
  options.lastFrame = kFrames - 1;
  const solids::Solid& solid = demo == Demo::distance ? distance_demo::cube : flat_demo::pyramid;
  std::vector<Digest> frames(kBlocks);
  std::vector<Digest> states(kBlocks);
  options.onFrame = [&](const headless::Frame& frame) {
    if (frame.number >= kFrames) return;
    const auto block = static_cast<std::size_t>(frame.number / kBlockFrames);
    frames[block].add(frame.pixels, 64000);
    frames[block].add(frame.dac->data(), frame.dac->size());
    Digest& state = states[block];
    for (int i = 1; i <= solids::verticesInUse(solid); ++i) state.add(&solids::vertexAt(solid, i).position, sizeof(math3d::Point3));
    for (int i = 1; i <= solids::facesInUse(solid); ++i) state.add(&solids::faceAt(solid, i).normal, sizeof(math3d::Point3));
    state.add(&solids::light.position, sizeof(math3d::Point3));
    state.add(&solids::colourBase, sizeof solids::colourBase);
  };
  const pc::Program& program = demo == Demo::distance ? distance_demo::program : flat_demo::program;
  const headless::Result result = headless::run(program, options);
  if (result.exitCode != 0 || result.frames != kFrames) return {};
  std::vector<BlockDigest> blocks;
  for (int block = 0; block < kBlocks; ++block) {
    blocks.push_back({frames[static_cast<std::size_t>(block)].value(), states[static_cast<std::size_t>(block)].value()});
  }
  return blocks;
}

}  // namespace long_runs
