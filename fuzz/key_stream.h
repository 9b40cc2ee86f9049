// key_stream.h - the fuzz targets' input format: bytes to a key stream for
// one demo on the headless machine, and one checked run of it.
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

#include "tests/soak/run_checks.h"

namespace fuzzing {

inline constexpr int kMaxFrames = 2'000;
inline constexpr int kMaxKeyFrame = kMaxFrames - reliability::kDrainFrames - 2;
inline constexpr int kMaxKeys = 4'000;
inline constexpr int kRepeats[16] = {1, 2, 3, 4, 6, 8, 12, 16, 24, 32, 64, 128, 256, 512, 1024, 2048};

inline platform::Key decodeKey(std::uint8_t control, std::uint8_t code) {
  return (control & 0x80) != 0 ? platform::extendedKey(code) : platform::keyForCharacter(code);
}

inline reliability::Stream decodeStream(const std::uint8_t* data, std::size_t size) {
  reliability::Stream stream;
  int frame = 0;
  if (size >= 2) stream.startKey = decodeKey(data[0], data[1]);
  for (std::size_t at = 2; at + 1 < size && frame <= kMaxKeyFrame; at += 2) {
    const std::uint8_t control = data[at];
    const platform::Key key = decodeKey(control, data[at + 1]);
    const int gap = control & 0x07;
    const int count = kRepeats[(control >> 3) & 0x0F];
    for (int i = 0; i < count; ++i) {
      frame += gap;
      if (frame > kMaxKeyFrame || static_cast<int>(stream.keys.size()) == kMaxKeys) break;
      stream.keys.push_back({frame, key});
    }
  }
  // ESC goes in right behind the last key, or as soon after as the buffer
  // has room: at most two frames, since the read that follows a full buffer
  // may be the second code of a key without a character, which frees no
  // entry. The keys before ESC are read first, so every key kept is acted on.
  const int lastKeyFrame = stream.keys.empty() ? 0 : stream.keys.back().frame;
  reliability::KeyboardModel keyboard;
  keyboard.type(stream.startKey);
  keyboard.read();
  std::size_t next = 0;
  int escFrame = 0;
  for (;; ++escFrame) {
    for (; next < stream.keys.size() && stream.keys[next].frame == escFrame; ++next) keyboard.type(stream.keys[next].key);
    if (escFrame >= lastKeyFrame && !keyboard.full()) break;
    if (keyboard.keyWaiting()) keyboard.read();
  }
  stream.lastFrame = escFrame;
  return stream;
}

// One run with every check; the first violated check aborts the process
// after printing what it saw, so the fuzzer keeps the input.
inline void checkedRun(reliability::Demo demo, const std::uint8_t* data, std::size_t size) {
  reliability::RunChecker checker(demo, decodeStream(data, size));
  checker.abortOnViolation = true;
  checker.finish(platform::headless::run(reliability::programOf(demo), checker.options()));
}

}  // namespace fuzzing
