// The fuzz targets' bytes as a key stream (key_stream.h).
#include "tests/run_checks/key_stream.h"

namespace fuzzing {

namespace {

pc::Key decodeKey(std::uint8_t control, std::uint8_t code) {
  return (control & 0x80) != 0 ? pc::extendedKey(code) : pc::keyForCharacter(code);
}

}  // namespace

reliability::Stream decodeStream(const std::uint8_t* data, std::size_t size) {
  reliability::Stream stream;
  int frame = 0;
  if (size >= 2) stream.startKey = decodeKey(data[0], data[1]);
  for (std::size_t at = 2; at + 1 < size && frame <= kMaxKeyFrame; at += 2) {
    const std::uint8_t control = data[at];
    const pc::Key key = decodeKey(control, data[at + 1]);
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

void checkedRun(reliability::Demo demo, const std::uint8_t* data, std::size_t size) {
  reliability::RunChecker checker(demo, decodeStream(data, size));
  checker.abortOnViolation = true;
  checker.finish(headless::run(reliability::programOf(demo), checker.options()));
}

}  // namespace fuzzing
