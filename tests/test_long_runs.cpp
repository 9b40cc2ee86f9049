// Long runs of both programs pinned by a digest of every frame shown.
//
// The other whole-program tests check what a frame means; these check that a
// long run, keys included, stays byte for byte what it was when the digests
// were taken, so a change made for speed in the drawing, the fill or the
// transformation cannot alter a single pixel unnoticed. The digests were
// taken from the code before any such change. A deliberate change of a
// picture must come with new digests, and say why.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "distance_demo/distance_demo.h"
#include "flat_demo/flat_demo.h"
#include "program_runs.h"

namespace {

using namespace testing_support;
using headless::Options;
using headless::ScriptedKey;

constexpr int kFrames = 720;  // two turns of the spin's 360-frame cycle
constexpr int kBlockFrames = 120;
constexpr int kBlocks = kFrames / kBlockFrames;

// FNV-1a, 64 bits: order-sensitive, so a pixel moved is caught as well as a pixel changed.
std::uint64_t fnv1a(std::uint64_t hash, const std::uint8_t* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    hash ^= bytes[i];
    hash *= 0x100000001B3u;
  }
  return hash;
}

// One digest for every block of kBlockFrames frames, of the frame memory and the
// DAC as each frame was shown; a mismatch then says where the run first went astray.
std::vector<std::uint64_t> blockDigests(const pc::Program& program, std::vector<ScriptedKey> keys) {
  Options options;
  options.keys = std::move(keys);
  options.lastFrame = kFrames - 1;
  std::vector<std::uint64_t> digests(kBlocks, 0xCBF29CE484222325u);
  options.onFrame = [&digests](const headless::Frame& frame) {
    if (frame.number >= kFrames) return;
    std::uint64_t& digest = digests[static_cast<std::size_t>(frame.number / kBlockFrames)];
    digest = fnv1a(digest, frame.pixels, 64000);
    digest = fnv1a(digest, frame.dac->data(), frame.dac->size());
  };
  const headless::Result result = headless::run(program, options);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.frames, kFrames);
  return digests;
}

void expectDigests(const std::vector<std::uint64_t>& actual, const std::uint64_t (&pinned)[kBlocks]) {
  ASSERT_EQ(actual.size(), static_cast<std::size_t>(kBlocks));
  for (int block = 0; block < kBlocks; ++block) {
    EXPECT_EQ(actual[static_cast<std::size_t>(block)], pinned[block])
        << "frames " << block * kBlockFrames << ".." << (block + 1) * kBlockFrames - 1;
  }
}

TEST(LongRuns, DistanceDemoSevenHundredTwentyFramesWithEveryKey) {
  // Ramps, the light round to behind the cube and back, nearer, farther, reset.
  std::vector<ScriptedKey> keys;
  keys.push_back({40, key('\r')});
  append(keys, keyEveryFrame(' ', 100, 50));   // 100 degrees: the star goes behind the cube
  keys.push_back({170, key('\r')});
  append(keys, keyEveryFrame('q', 200, 60));   // nearer: bigger star, brighter faces
  append(keys, keyEveryFrame(' ', 300, 40));
  append(keys, keyEveryFrame('A', 380, 90));   // farther: darker faces
  keys.push_back({480, key('\r')});
  keys.push_back({520, key('r')});
  append(keys, keyEveryFrame(' ', 560, 20));
  keys.push_back({640, key('\r')});
  const std::uint64_t pinned[kBlocks] = {0xAC7EC9F8481713AEu, 0xA0799ECFE6CEFFF1u, 0x1D6C8282565D6AD5u,
                                          0xD080AD947D43AD1Eu, 0x127703D2F26DB6C8u, 0x2367B3C1B45AA17Eu};
  expectDigests(blockDigests(distance_demo::program, keys), pinned);
}

TEST(LongRuns, FlatDemoSevenHundredTwentyFramesWithEveryKey) {
  std::vector<ScriptedKey> keys;
  keys.push_back({30, key('\r')});
  append(keys, keyEveryFrame(' ', 150, 60));   // 120 degrees: the star goes behind the pyramid
  keys.push_back({300, key('\r')});
  append(keys, keyEveryFrame(' ', 400, 70));
  keys.push_back({600, key('\r')});
  const std::uint64_t pinned[kBlocks] = {0x3D178BFFBC7CBB89u, 0x3EBAACE7033E826Au, 0x8C878FC713CA9F3Du,
                                          0x673EE0ABEBDFA6FAu, 0x856E1DB699C829C7u, 0x7AFC2EA3475961EBu};
  expectDigests(blockDigests(flat_demo::program, keys), pinned);
}

}  // namespace
