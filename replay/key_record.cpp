// Recording and replaying a run's keys (see key_record.h).
#include "replay/key_record.h"

#include <algorithm>
#include <utility>

namespace replay {

using pc::Key;
using pc::frameOfNextKeyCheck;
using pc::typeKey;

// The writer is moved into write_ and called from there, since the parameter is spent by then; the
// header goes out even if no key follows.
KeyRecorder::KeyRecorder(std::string_view program, Write write) : write_(std::move(write)) {
  write_(keyScriptHeader(program));
}

void KeyRecorder::keyTaken(Key key, int frame, bool start) {
  // The start key belongs to no frame, so it skips waiting_; ScriptParser::item accepts its line
  // only ahead of the first frame line.
  if (start) {
    write_("start:" + keyName(key) + "\n");
  } else {
    waiting_ += std::to_string(frame) + ":" + keyName(key) + "\n";
  }
}

void KeyRecorder::pauseMade(int frame, std::int64_t refreshes) {
  // The limit is tested on the 64-bit count, before the narrowing to int. parsePause refuses more
  // than kLargestPause, so a longer hold is shortened to stay readable.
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

KeyReplay::KeyReplay(const KeyScript& script, std::int64_t hold, std::function<void()> over)
    : startKey_(script.startKey.value_or(pc::kEnterKey)),
      keys_(script.keys),
      lastKeyCheck_(script.lastKeyCheck()),
      hold_(hold),
      tellOver_(std::move(over)),
      over_(false) {}

std::int64_t KeyReplay::waitForKey(std::int64_t now, std::int64_t deadline) {
  if (!startKeyDue()) return deadline;
  // A negative time means no wait has been seen, so later calls do not restart the hold. A first
  // wait at 5 s with a hold of 1 s types the key at 6 s; a hold of 0 falls through and types it in
  // this call.
  if (startKeyTime_ < 0) startKeyTime_ = now + hold_;
  if (now < startKeyTime_) return std::min(deadline, startKeyTime_);
  typeStartKey();
  return now;
}

void KeyReplay::keyCheck(int frame) {
  if (over_) return;
  // Frames come one by one; a key of a frame already past (one before the
  // first frame) is left out rather than typed late.
  for (; next_ < keys_.size() && keys_[next_].frame <= frame; ++next_) {
    if (keys_[next_].frame != frame) continue;
    if (keys_[next_].pauseRefreshes >= 0) {
      pc::typePause(keys_[next_].pauseRefreshes);  // the machine holds once the check's keys are typed
    } else {
      typeKey(keys_[next_].key);  // a full buffer drops it, as it did
    }
  }
  // Tested after the loop, so the last check's own keys are typed before over_ is set.
  if (frame >= lastKeyCheck_) end();
}

KeyReplay::Offered KeyReplay::offer(Key key) {
  if (over_) return typeKey(key) ? Offered::kKept : Offered::kDropped;
  if (key.character != pc::kEsc) return Offered::kWithheld;
  // Typed first, so that it stands ahead of ESC in the buffer. This may already end the replay;
  // the end() below then returns at once.
  typeStartKey();
  pc::endPause();
  typeKey(key);
  end();
  return Offered::kEnded;
}

KeyReplay::Offered KeyReplay::offerPress(std::optional<Key> typed, const std::function<pc::Press()>& press) {
  if (!over_) return typed ? offer(*typed) : Offered::kWithheld;
  switch (press()) {
    case pc::Press::kTyped: return Offered::kKept;
    case pc::Press::kDropped: return Offered::kDropped;
    default: return Offered::kPressed;
  }
}

void KeyReplay::typeStartKey() {
  if (!startKeyDue()) return;
  startTyped_ = true;
  typeKey(startKey_);
  if (lastKeyCheck_ < 0) end();
}

void KeyReplay::end() {
  if (over_) return;
  // Set before the callback, which therefore sees running() as false, and a repeated end() does
  // not call it twice.
  over_ = true;
  if (tellOver_) tellOver_();
}

}  // namespace replay
