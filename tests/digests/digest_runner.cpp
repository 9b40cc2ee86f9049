// digest_runner - runs both programs for 100,000 frames (long_run_digests.h)
// and compares every block's digests with the ones taken on x86-64 with the
// x87's own arithmetic. Exit code 0 when all match, 1 otherwise; --print
// prints the digests as they come, in the form of the table below.
//
// The same source runs natively, under qemu on AArch64 and under node as
// WebAssembly, so a match says that a build computes the very same run.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <vector>

#include "long_run_digests.h"

namespace {

using long_runs::BlockDigest;
using long_runs::kBlocks;

struct Pinned {
  const char* name;
  long_runs::Demo demo;
  BlockDigest blocks[kBlocks];
};

// Taken on x86-64 with the x87's long double.
const Pinned kPinned[] = {
    {"distance_demo",
     long_runs::Demo::distance,
     {{0x4EF81D8371B29C39u, 0xF34898739665CF90u},
      {0x124E516DC9ED4E1Au, 0xCA8511AB5BAD314Cu},
      {0xFC7739123740B2AEu, 0x9FFDD0833440278Fu},
      {0xA85B1B8AF76DE5C2u, 0x93A15792D57CDE52u},
      {0xA8452632DF2AEF18u, 0x066F53C67AA6184Bu},
      {0xCE99FAAC1EDCD479u, 0x1C3E182AB8A21A48u},
      {0xB4535855F4232849u, 0xED05551E0C81B012u},
      {0xA08DAE908A08A5B9u, 0x098801C4E32F7425u},
      {0xC68C260CF2731994u, 0xA652723296E097BDu},
      {0x017E1D3ADB69CF21u, 0xB090280A54C26804u},}},
    {"flat_demo",
     long_runs::Demo::flat,
     {{0x6F89C5124005D360u, 0xC365755D998E8B41u},
      {0x0D617E2B81E1E7D2u, 0x1FB826A9872D4C46u},
      {0x6905BA9683306314u, 0xA22327A15D765D9Du},
      {0x5C0C84614B774C13u, 0x7E65BFF52C3870D9u},
      {0xC15A5F60B80B964Du, 0xB495AD80593EF649u},
      {0xF5202A85337C1134u, 0x68E6EF771689D8E9u},
      {0xF78E62D089F718C2u, 0xC65ED2C895882409u},
      {0xB5649E5C5C545025u, 0x1A27242F3322AD9Bu},
      {0xFADB6362BFAEBE40u, 0x5E72715E07B10464u},
      {0x8E4280A78EBA62B0u, 0x00FDEE130B444862u},}},
};

}  // namespace

int main(int argc, char** argv) {
  const bool print = argc > 1 && std::strcmp(argv[1], "--print") == 0;
  int mismatches = 0;
  for (const Pinned& pinned : kPinned) {
    const std::vector<BlockDigest> blocks = long_runs::runDigests(pinned.demo);
    if (blocks.size() != static_cast<std::size_t>(kBlocks)) {
      std::printf("%s: the run did not show %d frames and end with exit code 0\n", pinned.name, long_runs::kFrames);
      ++mismatches;
      continue;
    }
    if (print) std::printf("    %s\n", pinned.name);
    for (int block = 0; block < kBlocks; ++block) {
      const BlockDigest& actual = blocks[static_cast<std::size_t>(block)];
      const BlockDigest& expected = pinned.blocks[block];
      if (print) {
        std::printf("      {0x%016" PRIX64 "u, 0x%016" PRIX64 "u},\n", actual.frames, actual.state);
        continue;
      }
      const int first = block * long_runs::kBlockFrames;
      const int last = first + long_runs::kBlockFrames - 1;
      if (actual.frames != expected.frames) {
        std::printf("%s: frames %d..%d differ\n", pinned.name, first, last);
        ++mismatches;
      }
      if (actual.state != expected.state) {
        std::printf("%s: the state after frames %d..%d differs\n", pinned.name, first, last);
        ++mismatches;
      }
    }
  }
  if (print) return mismatches == 0 ? 0 : 1;
  std::printf("%s: %d of %d block digests differ\n", mismatches == 0 ? "digests match" : "DIGESTS DIFFER", mismatches,
              2 * kBlocks * 2);
  return mismatches == 0 ? 0 : 1;
}
