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

// US layout: the scan code of the key that types each printable character,
// shifted or not.
constexpr std::array<std::uint8_t, 128> makeUsScanCodes() {
  std::array<std::uint8_t, 128> scan{};
  auto row = [&](const char* unshifted, const char* shifted, std::uint8_t firstScan) {
    for (int i = 0; unshifted[i] != '\0'; ++i) {
      scan[static_cast<std::size_t>(unshifted[i])] = static_cast<std::uint8_t>(firstScan + i);
      scan[static_cast<std::size_t>(shifted[i])] = static_cast<std::uint8_t>(firstScan + i);
    }
  };
  row("1234567890-=", "!@#$%^&*()_+", 0x02);
  row("qwertyuiop[]", "QWERTYUIOP{}", 0x10);
  row("asdfghjkl;'`", "ASDFGHJKL:\"~", 0x1E);
  row("\\zxcvbnm,./", "|ZXCVBNM<>?", 0x2B);
  // Ctrl with a letter types control codes 01h..1Ah on the letter's key.
  for (int letter = 'a'; letter <= 'z'; ++letter) scan[static_cast<std::size_t>(letter - 'a' + 1)] = scan[static_cast<std::size_t>(letter)];
  scan[0x08] = 0x0E;  // Backspace
  scan[0x09] = 0x0F;  // Tab
  scan[kEnter] = kScanEnter;
  scan[kEsc] = kScanEsc;
  scan[kSpace] = kScanSpace;
  return scan;
}

constexpr std::array<std::uint8_t, 128> kUsScanCodes = makeUsScanCodes();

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

Key keyForCharacter(std::uint8_t character) {
  return Key{character, character < kUsScanCodes.size() ? kUsScanCodes[character] : std::uint8_t{0}};
}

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
}

}  // namespace core

}  // namespace pc
