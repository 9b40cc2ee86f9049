// key_record.h - a run's keys written down as they come, and typed into a run
// again: the two halves of recording and replaying, for backends that show a
// run (the headless machine types key scripts its own way, headless.h).
//
//   replay::KeyRecorder recorder("distance_demo", [&](std::string_view line) { write(fd, line) });
//   pc::listenToKeys(&recorder);
//   int code = pc::runProgram(host, program);
//   recorder.finish();  // end:N
//
//   replay::KeyReplay replay(script);     // a host calls, on the program's thread:
//   replay.typeStartKey();                  //   at the program's first wait for a key
//   replay.keyCheck(frame);                 //   from Host::keyCheck
//   if (replay.running()) ...               //   the user's keys are not typed meanwhile
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/frames.h"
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

// Types a key script into a run: the start key when the program first waits
// at its instruction screen, each frame's keys at that frame's key check, a
// pause as the Pause key's hold for its refreshes (keyboard_bios.h).
// The replay runs until the key check of the script's lastKeyCheck() (or the
// start key, for a script with no more), or until stopped.
class KeyReplay {
 public:
  explicit KeyReplay(const KeyScript& script);

  bool running() const { return !over_; }
  bool startKeyDue() const { return !over_ && !startTyped_; }
  void typeStartKey();
  void keyCheck(int frame);
  // The user takes over: no more keys are typed.
  void stop() { over_ = true; }
  // The user's ESC: the replay stops, a hold it typed ends, and ESC is
  // typed, after the start key if that is still due, so the program ends as
  // ESC ends it.
  void endWithEsc();

 private:
  pc::Key startKey_;
  std::vector<FrameKey> keys_;
  int lastKeyCheck_;
  std::size_t next_ = 0;
  bool startTyped_ = false;
  bool over_ = false;
};

}  // namespace replay
