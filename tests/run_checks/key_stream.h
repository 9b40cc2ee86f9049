// key_stream.h - the fuzz targets' input format: bytes to a key stream for
// one demo on the headless machine (run_checks.h), and one checked run of it.
//
// The input is a list of two-byte records; a last odd byte is ignored.
//   control: bit 7   the key has no character (code is its scan code)
//            bits 0-2 frames from the previous record's key to this one's
//                     (0: the same frame, so keys pile up in the buffer)
//            bits 3-6 how often the key is typed, kRepeats[n], each time
//                     the same number of frames after the last
//   code:    the character code, or the scan code
// The first record is the start key, typed at the instruction screen; its
// gap and count are not used. Every key may appear, ESC (chr:27) and ext:27
// included: either ends the run where the buffer brings it up, and the check
// knows when that is. Keys past kMaxKeyFrame are not typed, and at most
// kMaxKeys are; ESC follows the last key as soon as the buffer has room for
// it, and the keys waiting before it take at most kDrainFrames frames, so no
// run shows more than kMaxFrames frames.
//
//   reliability::Stream stream = fuzzing::decodeStream(data, size);
//   fuzzing::checkedRun(reliability::Demo::distance, data, size);  // aborts on a violated check
#pragma once

#include <cstddef>
#include <cstdint>

#include "tests/run_checks/run_checks.h"

namespace fuzzing {

inline constexpr int kMaxFrames = 2'000;
inline constexpr int kMaxKeyFrame = kMaxFrames - reliability::kDrainFrames - 2;
inline constexpr int kMaxKeys = 4'000;
inline constexpr int kRepeats[16] = {1, 2, 3, 4, 6, 8, 12, 16, 24, 32, 64, 128, 256, 512, 1024, 2048};

reliability::Stream decodeStream(const std::uint8_t* data, std::size_t size);

// One run with every check; the first violated check aborts the process
// after printing what it saw, so the fuzzer keeps the input.
void checkedRun(reliability::Demo demo, const std::uint8_t* data, std::size_t size);

}  // namespace fuzzing
