// The keyboard BIOS's type-ahead buffer: a ring of 15 keys.
#include <array>

#include "pc/core.h"
#include "pc/frames.h"

namespace pc {

namespace {

struct Buffer {
  std::array<Key, kKeyboardBufferEntries> keys{};
  int first = 0;  // the oldest key
  int count = 0;
};

Buffer buffer;
KeyListener* listener = nullptr;
bool keyTakenThisRun = false;  // the next key taken is the start key while false

}  // namespace

bool typeKey(Key key) {
  if (buffer.count == kKeyboardBufferEntries) return false;
  buffer.keys[static_cast<std::size_t>((buffer.first + buffer.count) % kKeyboardBufferEntries)] = key;
  ++buffer.count;
  if (listener != nullptr) listener->keyTaken(key, frameOfNextKeyCheck(), !keyTakenThisRun);
  keyTakenThisRun = true;
  return true;
}

void listenToKeys(KeyListener* newListener) { listener = newListener; }

namespace core {

bool keyboardEmpty() { return buffer.count == 0; }

Key takeKey() {
  const Key key = buffer.keys[static_cast<std::size_t>(buffer.first)];
  buffer.first = (buffer.first + 1) % kKeyboardBufferEntries;
  --buffer.count;
  return key;
}

void keyCheckMade(int frame) {
  if (listener != nullptr) listener->keyCheckMade(frame);
}

void resetKeyboard() {
  buffer = Buffer{};
  keyTakenThisRun = false;
  resetKeyboardBios();
}

void pauseMade(int frame, std::int64_t refreshes) {
  if (listener != nullptr) listener->pauseMade(frame, refreshes);
}

}  // namespace core

}  // namespace pc
