// key_record.h - a run's keys written down as they come, and typed into a run
// again: the two halves of recording and replaying, one for every host.
//
//   replay::KeyRecorder recorder("distance_demo", [&](std::string_view line) { write(fd, line) });
//   pc::listenToKeys(&recorder);
//   int code = pc::runProgram(host, program);
//   recorder.finish();  // end:N
//
// A host owns a KeyReplay for the whole run, an empty one when it replays
// nothing, and calls it on the program's thread; it gives the clock, and
// passes every key its user types through the replay:
//
//   replay::KeyReplay replay(script, replay::kInstructionScreenHold, [] { tell the user });
//   Host::waitForKey(deadline):  wait until replay.waitForKey(now, deadline) at the latest
//   Host::keyCheck(frame):       replay.keyCheck(frame);
//   the user's key:              replay.offer(key)  -> kept, dropped, withheld or ended the replay
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/frames.h"
#include "pc/keyboard_bios.h"
#include "replay/key_script.h"

namespace replay {

// Writes the header at once, the start key as it is taken, and every other
// key taken as its line (key_script.h) at the key check that first finds it:
// a key taken after the run's last key check (as the program ends) was never
// waiting at one and is not written, so a replay recorded again gives the
// same file. Lines are written whole, so a run that is killed loses at most
// the keys of the frame it was in, none of which a key check had seen.
class KeyRecorder final : public pc::KeyListener {
 public:
  using Write = std::function<void(std::string_view text)>;

  KeyRecorder(std::string_view program, Write write);
  void keyTaken(pc::Key key, int frame, bool start) override;
  void keyCheckMade(int frame) override;
  // A hold of the Pause key: its line among the frame's keys.
  void pauseMade(int frame, std::int64_t refreshes) override;
  // Right after the run: end:N, N being the key checks it made.
  void finish();

 private:
  Write write_;
  std::string waiting_;  // the lines of the keys taken since the last key check
};

// A window replaying a run shows the instruction screen this long (in the
// host's nanoseconds) before it types the start key, so the user sees it.
inline constexpr std::int64_t kInstructionScreenHold = 1'000'000'000;

// Types a key script into a run, and says what becomes of the user's keys
// meanwhile. The rules, the same on every host:
// - The start key (ENTER when the script names none) is typed at the
//   program's first wait for a key, once `hold` has passed on the host's
//   clock since that wait began. A window holds kInstructionScreenHold; the
//   headless machine holds 0 and types it at once, its clock standing still.
// - Each frame's keys are typed at that frame's key check (frames.h), those
//   of one frame in the script's order; a full buffer drops a key, as the
//   BIOS did. A pause holds the machine at that key check for its
//   refreshes (pc/keyboard_bios.h).
// - The replay runs until the key check of the script's lastKeyCheck() (or
//   until its start key, when it types nothing after it). Meanwhile the
//   user's keys are withheld, but ESC, which ends the replay (and a pause it
//   holds) and is typed, behind the start key if that is still due, so the
//   program ends as ESC ends it. Once the replay is over the user's keys are
//   typed as they come, and the keys pressed go to the keyboard BIOS.
// - `over` is told once, when the replay has typed its last key, whichever
//   that is; never for an empty replay.
class KeyReplay {
 public:
  // Nothing to replay: every key the user types is typed.
  KeyReplay() = default;
  KeyReplay(const KeyScript& script, std::int64_t hold, std::function<void()> over = {});

  bool running() const { return !over_; }
  bool startKeyDue() const { return !over_ && !startTyped_; }

  // The program waits for a key with the buffer empty, at `now` on the
  // host's clock, and the host would wait until `deadline`: the time its
  // wait must end by instead. That is `now` once the start key has been
  // typed here (the wait is over), the start key's time while it is held,
  // else `deadline`.
  std::int64_t waitForKey(std::int64_t now, std::int64_t deadline);

  // Frame `frame`'s key check (Host::keyCheck): that frame's keys.
  void keyCheck(int frame);

  // What became of a key the user typed.
  enum class Offered {
    kKept,      // typed, and the buffer took it
    kDropped,   // typed into a full buffer, which dropped it
    kWithheld,  // not typed: the replay is running
    kEnded,     // ESC during the replay: it ended the replay and was typed, behind
                // the start key if that was still due (a full buffer drops it too)
    kPressed,   // pressed after the replay, typing nothing: a shift or lock key,
                // the Pause key, the key that ended a pause, one the BIOS gave nothing for
  };
  // A key the user typed, typed or not by the rules above.
  Offered offer(pc::Key key);
  // A key the user pressed on the keyboard, by the same rules: while the
  // replay runs as offer(*typed) would (a press that types nothing is
  // withheld); once it is over `press` presses it through the keyboard BIOS
  // (pc::pressKey or pc::pressCharacter). `typed` is the key it types, if any.
  Offered offerPress(std::optional<pc::Key> typed, const std::function<pc::Press()>& press);

 private:
  void typeStartKey();
  void end();

  pc::Key startKey_{};
  std::vector<FrameKey> keys_;
  int lastKeyCheck_ = -1;
  std::int64_t hold_ = 0;
  std::function<void()> tellOver_;
  std::size_t next_ = 0;
  std::int64_t startKeyTime_ = -1;  // when the start key is due, from the first wait on
  bool startTyped_ = false;
  bool over_ = true;
};

}  // namespace replay
