// The desktop PC: SDL's window, events and the real clock behind pc::Host.
#include "hosts/sdl/sdl_host.h"

#include <SDL.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/adapter.h"
#include "support/line_file.h"
#include "pc/frames.h"
#include "pc/host.h"
#include "replay/key_record.h"
#include "replay/key_script.h"
#include "pc/keyboard.h"
#include "pc/keyboard_bios.h"
#include "pc/pc.h"
#include "hosts/sdl/realtime_clock.h"
#include "hosts/sdl/sdl_frame_log.h"
#include "hosts/sdl/sdl_keys.h"
#include "hosts/sdl/sdl_options.h"
#include "hosts/sdl/sdl_present_log.h"
#include "hosts/sdl/sdl_screen.h"
#include "hosts/sdl/sdl_screenshot.h"

namespace sdl {

using pc::presentedPicture;
using replay::readKeyScript;

using pc::Key;
using pc::Picture;
using pc::Program;
using pc::kModeGraphics;
using pc::listenToKeys;
using pc::newestFrame;
using pc::requestBreak;
using pc::runProgram;
using pc::videoMode;
using replay::KeyRecorder;
using replay::KeyReplay;
using replay::ScriptRead;
using replay::kInstructionScreenHold;
using support::LineFile;

namespace {

// Set by the SIGINT / SIGTERM handler. A signal that arrives before the run
// has begun (while the window opens) is requested again from the host's
// calls, since the run starts with no break pending.
volatile std::sig_atomic_t signalled = 0;

void onSignal(int) {
  signalled = 1;
  requestBreak();
}

// The longest the host sleeps without looking at the window's events, so a
// resize or a close is answered within a few milliseconds even in a long wait.
constexpr std::int64_t kEventInterval = 4'000'000;

// What a run reads and writes besides the window: the replayed keys (an
// empty replay for none), the recording, the logs. Null members are not used.
struct RunFiles {
  KeyReplay& replay;
  KeyRecorder* recorder = nullptr;
  PresentLog* presents = nullptr;
  FrameLog* frames = nullptr;
};

class SdlHost final : public pc::Host, public pc::KeyListener {
 public:
  SdlHost(Screen& screen, const RunFiles& files, const char* programName)
      : screen_(screen), files_(files), programName_(programName) {
    listenToKeys(this);
  }
  ~SdlHost() override { listenToKeys(nullptr); }
  SdlHost(const SdlHost&) = delete;
  SdlHost& operator=(const SdlHost&) = delete;

  std::int64_t now() override { return monotonicNanoseconds() - start_; }

  void sleepUntil(std::int64_t deadline) override {
    takeEvents();
    for (;;) {
      const std::int64_t time = now();
      if (time >= deadline) return;
      sleepUntilMonotonic(start_ + std::min(deadline, time + kEventInterval));
      takeEvents();
    }
  }

  void waitForKey(std::int64_t deadline) override {
    for (;;) {
      if (takeEvents()) return;
      const std::int64_t time = now();
      const std::int64_t until = files_.replay.waitForKey(time, deadline);
      if (time >= until) return;
      sleepUntilMonotonic(start_ + std::min(until, time + kEventInterval));
    }
  }

  void pollInput() override { takeEvents(); }

  void keyCheck(int frame) override {
    if (files_.frames != nullptr) files_.frames->check(frame);
    files_.replay.keyCheck(frame);
  }

  void keyCheckMade(int frame) override {
    if (files_.recorder != nullptr) files_.recorder->keyCheckMade(frame);
  }

  void pauseMade(int frame, std::int64_t refreshes) override {
    if (files_.recorder != nullptr) files_.recorder->pauseMade(frame, refreshes);
  }

  void keyTaken(Key key, int frame, bool start) override {
    if (files_.recorder != nullptr) files_.recorder->keyTaken(key, frame, start);
    if (files_.frames != nullptr) files_.frames->key(key, frame, start);
  }

  void present(std::int64_t refresh) override {
    shownRefresh_ = refresh;
    const Picture& picture = presentedPicture();
    const std::int64_t begun = monotonicNanoseconds();
    const auto count = static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height);
    // A refresh that shows exactly what the window already shows is not drawn
    // again: the text screen changes only with the cursor's blink.
    const bool unchanged = !redrawNeeded_ && picture.width == shownWidth_ && picture.height == shownHeight_ &&
                           std::memcmp(shown_.data(), picture.pixels.data(), count * sizeof(std::uint32_t)) == 0;
    if (unchanged) return;
    shown_.assign(picture.pixels.begin(), picture.pixels.begin() + static_cast<std::ptrdiff_t>(count));
    shownWidth_ = picture.width;
    shownHeight_ = picture.height;
    redrawNeeded_ = false;
    screen_.show(picture.pixels.data(), picture.width, picture.height);
    if (files_.presents != nullptr) files_.presents->add(begun, refresh, picture.width, picture.height);
    if (files_.frames != nullptr) {
      files_.frames->present(begun, monotonicNanoseconds(), videoMode() == kModeGraphics ? newestFrame() : -1);
    }
  }

 private:
  // Moves the window's pending events into the machine. True when a key was
  // typed or a break requested meanwhile.
  bool takeEvents() {
    bool arrived = false;
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) arrived = take(event) || arrived;
    if (signalled != 0) {
      requestBreak();
      arrived = true;
    }
    return arrived;
  }

  bool take(const SDL_Event& event) {
    switch (event.type) {
      case SDL_QUIT:
        requestBreak();
        return true;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
          requestBreak();
          return true;
        }
        // Resized, uncovered or back from an icon: the next refresh draws
        // all of the window even if its picture has not changed.
        redrawNeeded_ = true;
        screen_.invalidate();
        return false;
      case SDL_KEYDOWN:
        return keyDown(event.key, textOfThisKey());
      case SDL_KEYUP:
        // Alt let go ends a number typed on the keypad with it.
        return altReleased(event.key) && offer(std::nullopt, [] { return pc::releaseAlt(); });
      case SDL_TEXTINPUT: {
        // Text with no key press just before it: an input method's.
        bool any = false;
        for (const std::uint8_t character : textCharacters(event.text.text)) {
          any = offer(pc::keyForCharacter(character), [character] { return pc::pressCharacter(character); }) || any;
        }
        return any;
      }
      default:
        return false;
    }
  }

  // The SDL_TEXTINPUT that SDL queued right after a SDL_KEYDOWN is that
  // key's text: taken now, with its key.
  static std::string textOfThisKey() {
    SDL_Event next;
    if (SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) != 1 || next.type != SDL_TEXTINPUT) {
      return {};
    }
    SDL_PeepEvents(&next, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT);
    return next.text.text;
  }

  // A key pressed in the window: the window's own, or the PC's. True when it
  // reached the PC's keyboard.
  bool keyDown(const SDL_KeyboardEvent& key, const std::string& text) {
    if (const std::optional<WindowKey> own = windowKey(key)) {
      if (*own == WindowKey::kToggleFullScreen) {
        screen_.toggleFullScreen();
        redrawNeeded_ = true;
      } else if (*own == WindowKey::kScreenshot) {
        const Saved saved = saveScreen(programName_, shownRefresh_,
                                       [](const char* name) -> const char* { return std::getenv(name); });
        std::fprintf(stderr, "%s\n", saved.message.c_str());
      }
      return false;
    }
    const PcPress press = translatePress(key, text);
    switch (press.kind) {
      case PcPress::Kind::kKey:
        if (pc::breakKey(press.key, press.state)) {  // a break ends a replay too
          pc::pressKey(press.key, press.state);
          return true;
        }
        return offer(pc::biosKey(press.key, press.state), [&press] { return pc::pressKey(press.key, press.state); });
      case PcPress::Kind::kCharacters: {
        bool any = false;
        for (const std::uint8_t character : press.characters) {
          any = offer(pc::keyForCharacter(character), [character] { return pc::pressCharacter(character); }) || any;
        }
        return any;
      }
      case PcPress::Kind::kNothing:
        return false;
    }
    return false;
  }

  // A press of the user's for the keyboard BIOS, as the replay's rules say:
  // it buffers the key (a full buffer drops it), holds or resumes for Pause,
  // or takes a shift. True when it reached the keyboard.
  bool offer(std::optional<Key> typed, const std::function<pc::Press()>& press) {
    return files_.replay.offerPress(typed, press) != KeyReplay::Offered::kWithheld;
  }

  Screen& screen_;
  RunFiles files_;
  const char* programName_;
  const std::int64_t start_ = monotonicNanoseconds();
  std::int64_t shownRefresh_ = 0;
  std::vector<std::uint32_t> shown_;
  int shownWidth_ = 0;
  int shownHeight_ = 0;
  bool redrawNeeded_ = true;
};

// What SDL's video drivers print while SDL looks for a display (the Wayland
// client library complains when XDG_RUNTIME_DIR is unset) is held back while
// the window opens, and passed on only if it does: without a display the one
// line of our own is all that is written.
class HeldStandardError {
 public:
  HeldStandardError() {
    std::fflush(stderr);
    held_ = std::tmpfile();
    saved_ = held_ != nullptr ? dup(STDERR_FILENO) : -1;
    if (saved_ >= 0) dup2(fileno(held_), STDERR_FILENO);
  }
  ~HeldStandardError() { release(false); }
  HeldStandardError(const HeldStandardError&) = delete;
  HeldStandardError& operator=(const HeldStandardError&) = delete;

  void release(bool passOn) {
    if (saved_ >= 0) {
      std::fflush(stderr);
      dup2(saved_, STDERR_FILENO);
      close(saved_);
      saved_ = -1;
      if (passOn) {
        std::rewind(held_);
        char buffer[4096];
        std::size_t count = 0;
        while ((count = std::fread(buffer, 1, sizeof buffer, held_)) > 0) std::fwrite(buffer, 1, count, stderr);
        std::fflush(stderr);
      }
    }
    if (held_ != nullptr) std::fclose(held_);
    held_ = nullptr;
  }

 private:
  std::FILE* held_ = nullptr;
  int saved_ = -1;
};

bool invisibleDriver(const char* name) {
  if (name == nullptr) return true;
  return std::strcmp(name, "offscreen") == 0 || std::strcmp(name, "dummy") == 0 || std::strcmp(name, "evdev") == 0;
}

const char* environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0' ? value : nullptr;
}

// Why SDL, left to choose, found only a window nobody can see.
std::string noDisplayReason() {
  const char* x11 = environment("DISPLAY");
  const char* wayland = environment("WAYLAND_DISPLAY");
  if (x11 == nullptr && wayland == nullptr) return "no display (DISPLAY is not set)";
  std::string reason = "no display (cannot connect to ";
  if (x11 != nullptr) reason += std::string("DISPLAY=") + x11;
  if (x11 != nullptr && wayland != nullptr) reason += " or ";
  if (wayland != nullptr) reason += std::string("WAYLAND_DISPLAY=") + wayland;
  return reason + ")";
}

// Opens SDL's video and the window; the reason when it cannot.
std::string openWindow(Screen& screen, const WindowSettings& settings) {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return SDL_GetError();
  if (environment("SDL_VIDEODRIVER") == nullptr && invisibleDriver(SDL_GetCurrentVideoDriver())) {
    return noDisplayReason();
  }
  if (!screen.open(settings)) return SDL_GetError();
  return {};
}

// DEMOS_SCALER=renderer or cpu holds a window to one path, for measuring and
// comparing them; unset (or anything else), the screen chooses.
Scaler scalerFromEnvironment() {
  const char* value = environment("DEMOS_SCALER");
  if (value == nullptr) return Scaler::kAutomatic;
  if (std::strcmp(value, "renderer") == 0) return Scaler::kRenderer;
  if (std::strcmp(value, "cpu") == 0) return Scaler::kProcessor;
  return Scaler::kAutomatic;
}

// SIGINT and SIGTERM request a break. SIGPIPE is ignored: a write to a pipe
// whose reader has gone (a --record FILE that is one) fails with EPIPE, is
// reported like any failed write, and the run goes on.
struct SignalHandlers {
  SignalHandlers() {
    struct sigaction action{};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &previousInterrupt);
    sigaction(SIGTERM, &action, &previousTerminate);
    struct sigaction ignore{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &previousPipe);
  }
  ~SignalHandlers() {
    sigaction(SIGINT, &previousInterrupt, nullptr);
    sigaction(SIGTERM, &previousTerminate, nullptr);
    sigaction(SIGPIPE, &previousPipe, nullptr);
  }
  SignalHandlers(const SignalHandlers&) = delete;
  SignalHandlers& operator=(const SignalHandlers&) = delete;
  struct sigaction previousInterrupt{};
  struct sigaction previousTerminate{};
  struct sigaction previousPipe{};
};

// --record: the run's key script written to its file as the run goes. A
// write that fails says so on standard error once, at once, and the run goes on.
class Recording {
 public:
  explicit Recording(const char* programName) : programName_(programName) {}

  // Before the window opens: the file can be written. False with a line said.
  bool open(const std::string& path) {
    if (file_.create(path)) return true;
    std::fprintf(stderr, "%s: cannot record the keys: %s\n", programName_, file_.error().c_str());
    return false;
  }
  // The window did not open: an earlier file of that name stays as it was.
  void abandon() { file_.abandon(); }

  // Once the window is open: the recorder to listen with, writing the header now.
  KeyRecorder& start() {
    recorder_.emplace(programName_, [this](std::string_view line) {
      file_.write(line);
      report();
    });
    return *recorder_;
  }
  // After the run: the end line, and the file flushed to the disk.
  void finish() {
    recorder_->finish();
    file_.close();
    report();
  }

 private:
  void report() {
    if (file_.failed() && !reported_) std::fprintf(stderr, "%s: %s\n", programName_, file_.error().c_str());
    reported_ = file_.failed();
  }

  const char* programName_;
  LineFile file_;
  std::optional<KeyRecorder> recorder_;
  bool reported_ = false;
};

}  // namespace

int run(const Program& program, int argc, char** argv, const Icon& icon) {
  const Parsed parsed = parseOptions(program.name, support::argumentWords(argc, argv));
  if (parsed.exit) return support::report(parsed);

  // The files the run reads and writes, before any window opens.
  const Options& options = parsed.options;
  KeyReplay replay;
  if (!options.replayFile.empty()) {
    const ScriptRead read = readKeyScript(options.replayFile, program.name);
    if (!read.ok) {
      std::fprintf(stderr, "%s: %s\n", program.name, read.error.c_str());
      return 2;
    }
    replay = KeyReplay(read.script, kInstructionScreenHold);
  }
  Recording recording(program.name);
  const bool recorded = !options.recordFile.empty();
  if (recorded && !recording.open(options.recordFile)) return 1;

  signalled = 0;
  const SignalHandlers handlers;
  // The break requests are ours; SDL would turn the signals into SDL_QUIT.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");

  WindowSettings settings;
  settings.title = program.name;
  settings.width = parsed.options.width;
  settings.height = parsed.options.height;
  settings.fullScreen = parsed.options.fullScreen;
  settings.icon = icon;
  settings.scaler = scalerFromEnvironment();
  Screen screen;
  std::string failure;
  {
    HeldStandardError held;
    failure = openWindow(screen, settings);
    held.release(failure.empty());
  }
  if (!failure.empty()) {
    std::fprintf(stderr, "%s: cannot open a window: %s\n", program.name, failure.c_str());
    recording.abandon();
    screen.close();
    SDL_Quit();
    return 1;
  }
  SDL_StartTextInput();

  PresentLog presents;
  FrameLog frames;
  RunFiles files{replay, recorded ? &recording.start() : nullptr,
                 presents.enabled() ? &presents : nullptr, frames.enabled() ? &frames : nullptr};
  int code = 0;
  {
    SdlHost host(screen, files, program.name);
    code = runProgram(host, program);
  }
  if (recorded) recording.finish();
  presents.write(program.name, screen);
  frames.write(program.name);
  screen.close();
  SDL_Quit();
  return code;
}

}  // namespace sdl
