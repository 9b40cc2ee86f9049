// Recording and replaying a run's keys (see key_record.h).
#include "replay/key_record.h"

#include <utility>

#include "pc/keyboard_bios.h"

namespace replay {

using pc::Key;
using pc::frameOfNextKeyCheck;
using pc::keyForCharacter;
using pc::typeKey;

KeyRecorder::KeyRecorder(std::string_view program, Write write) : write_(std::move(write)) {
  write_(keyScriptHeader(program));
}

void KeyRecorder::keyTaken(Key key, int frame, bool start) {
  if (start) {
    write_("start:" + keyName(key) + "\n");
  } else {
    waiting_ += std::to_string(frame) + ":" + keyName(key) + "\n";
  }
}

void KeyRecorder::pauseMade(int frame, std::int64_t refreshes) {
  const int kept = refreshes > kLargestPause ? kLargestPause : static_cast<int>(refreshes);
  waiting_ += std::to_string(frame) + ":" + pauseName(kept) + "\n";
}

void KeyRecorder::keyCheckMade(int /*frame*/) {
  if (waiting_.empty()) return;
  write_(waiting_);
  waiting_.clear();
}

void KeyRecorder::finish() {
  waiting_.clear();
  write_("end:" + std::to_string(frameOfNextKeyCheck()) + "\n");
}

KeyReplay::KeyReplay(const KeyScript& script)
    : startKey_(script.startKey.value_or(keyForCharacter('\r'))),
      keys_(script.keys),
      lastKeyCheck_(script.lastKeyCheck()) {}

void KeyReplay::typeStartKey() {
  if (!startKeyDue()) return;
  startTyped_ = true;
  typeKey(startKey_);
  if (lastKeyCheck_ < 0) over_ = true;
}

void KeyReplay::endWithEsc() {
  typeStartKey();
  over_ = true;
  pc::endPause();
  typeKey(keyForCharacter(27));
}

void KeyReplay::keyCheck(int frame) {
  if (over_) return;
  // Frames come one by one; a key of a frame already past (none in a script
  // read from a file) is left out rather than typed late.
  for (; next_ < keys_.size() && keys_[next_].frame <= frame; ++next_) {
    if (keys_[next_].frame != frame) continue;
    if (keys_[next_].pauseRefreshes >= 0) {
      pc::typePause(keys_[next_].pauseRefreshes);  // the machine holds once the check's keys are typed
    } else {
      typeKey(keys_[next_].key);  // a full buffer drops it, as it did
    }
  }
  if (frame >= lastKeyCheck_) over_ = true;
}

}  // namespace replay
