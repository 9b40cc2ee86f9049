// The desktop PC: SDL's window, events and the real clock behind pc::Host.
#include "hosts/sdl/sdl_host.h"

#include <SDL.h>

#include <algorithm>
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
#include "hosts/sdl/sdl_pacing.h"
#include "hosts/sdl/sdl_present_log.h"
#include "hosts/sdl/sdl_renderer_check.h"
#include "hosts/sdl/sdl_screen.h"
#include "hosts/sdl/sdl_screenshot.h"
#include "hosts/sdl/sdl_system.h"
#include "hosts/sdl/sdl_wayland.h"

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

// A wait ends at once when the window has an event (a key, a resize, a
// close) or a break is requested (sdl_system.h); the last stretch before a
// deadline is slept on the precise clock, as the system's wait counts whole
// milliseconds. Where the window cannot be waited on, the wait looks at the
// events every kEventSlice.
constexpr std::int64_t kPreciseStretch = 2'000'000;
constexpr std::int64_t kLongestWait = 50'000'000;
constexpr std::int64_t kEventSlice = 4'000'000;

// Text refreshes without a change, and without a key, after which a waiting
// text screen is looked at only when the cursor blinks.
constexpr int kQuietRefreshes = 2;

// How long the title names a screenshot's file.
constexpr std::int64_t kTitleNoteTime = 2'000'000'000;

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
  SdlHost(Screen& screen, Pacing& pacing, const RunFiles& files, const char* programName)
      : screen_(screen), pacing_(pacing), files_(files), programName_(programName) {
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
      awaitEvents(start_ + std::min(deadline, time + kLongestWait));
      takeEvents();
    }
  }

  void waitForKey(std::int64_t deadline) override {
    // A text screen that has stayed as it is for a few refreshes, with no
    // key since, changes next with the cursor's blink: the wait lasts until
    // then, not a refresh. A key or a break ends it at once, and a window to
    // draw again (resized, uncovered) at the refresh the PC asked for.
    std::int64_t longer = deadline;
    if (videoMode() != kModeGraphics && quietRefreshes_ >= kQuietRefreshes) {
      longer = std::max(deadline, pc::refreshStart(pc::nextBlinkRefresh(shownRefresh_)));
    }
    for (;;) {
      if (takeEvents()) {
        quietRefreshes_ = 0;
        return;
      }
      const std::int64_t time = now();
      const std::int64_t until = files_.replay.waitForKey(time, redrawNeeded_ ? deadline : longer);
      if (time >= until) return;
      awaitEvents(start_ + std::min(until, time + kLongestWait));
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
    // Nobody would see it: not even scanned out. The first refresh once the
    // window is seen again draws all of it.
    if (screen_.unseen()) return;
    const Picture& picture = presentedPicture();
    const std::int64_t begun = monotonicNanoseconds();
    const std::uint64_t scans = pc::pictureScans();
    const bool same = scans == lastScans_;
    lastScans_ = scans;
    quietRefreshes_ = same && videoMode() != kModeGraphics ? quietRefreshes_ + 1 : 0;
    // Drawn now, or with --vsync kept for the display's next blank.
    if (!pacing_.frame(picture, begun, same, videoMode() == kModeGraphics)) return;
    draw(picture, refresh, begun, same);
  }

 private:
  // Shows `picture`; `same` when it is known to be the one shown last. Only
  // the rows that differ from what the window shows are drawn: the text
  // screen changes only with the cursor's blink, a frame of the animation
  // only where the solid and the bar move.
  void draw(const Picture& picture, std::int64_t refresh, std::int64_t begun, bool same) {
    const bool whole = redrawNeeded_ || picture.width != shownWidth_ || picture.height != shownHeight_;
    if (!whole && same) return;
    if (whole) {
      shown_.assign(picture.pixels.begin(),
                    picture.pixels.begin() + static_cast<std::ptrdiff_t>(picture.width) * picture.height);
      shownWidth_ = picture.width;
      shownHeight_ = picture.height;
      changed_.assign(1, support::Area{0, 0, picture.width, picture.height});
    } else {
      changedAreas(picture);
      if (changed_.empty()) return;
    }
    redrawNeeded_ = false;
    // A window that can show nothing has said why: the run ends.
    if (!screen_.showAreas(picture.pixels.data(), picture.width, picture.height, changed_)) pc::exitProgram(1);
    const std::int64_t sent = monotonicNanoseconds();
    pacing_.sent(sent);
    if (files_.presents != nullptr) {
      files_.presents->add(begun, refresh, picture.width, picture.height, screen_.rowsSent());
    }
    if (files_.frames != nullptr) {
      files_.frames->present(begun, sent, videoMode() == kModeGraphics ? newestFrame() : -1);
    }
  }

  // With --vsync, the kept frame the display's latest blank calls for.
  void drawForBlank() {
    const Picture* picture = pacing_.due();
    if (picture != nullptr && !screen_.unseen()) draw(*picture, shownRefresh_, monotonicNanoseconds(), false);
  }

  // Until the monotonic time `until`, or sooner when the window has an event
  // or the display's next blank is due.
  void awaitEvents(std::int64_t until) {
    const std::int64_t now = monotonicNanoseconds();
    const std::int64_t blank = pacing_.nextWake(now);
    if (blank > now) until = std::min(until, blank);
    if (SDL_PollEvent(nullptr) != 0) return;  // reads what the connection holds
    const std::int64_t blocking = until - kPreciseStretch - monotonicNanoseconds();
    if (blocking >= 1'000'000) {
      const system::Woken woken = system::awaitWindow(screen_, static_cast<int>(blocking / 1'000'000));
      if (woken == system::Woken::kCannotWait) {
        sleepUntilMonotonic(std::min(until, monotonicNanoseconds() + kEventSlice));
        return;
      }
      if (woken == system::Woken::kEarly) return;  // events, or a break
    }
    if (SDL_PollEvent(nullptr) != 0) return;
    sleepUntilMonotonic(until);
  }

  // Moves the window's pending events into the machine. True when a key was
  // typed or a break requested meanwhile.
  bool takeEvents() {
    bool arrived = false;
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) arrived = take(event) || arrived;
    drawForBlank();
    screen_.updateTitle(monotonicNanoseconds());
    if (system::BreakRequests::pending()) {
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
        [[fallthrough]];
      case SDL_SYSWMEVENT:
        // Resized, uncovered or back from an icon: the next refresh draws
        // all of the window even if its picture has not changed.
        if (screen_.takeEvent(event)) redrawNeeded_ = true;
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
        // Where the user is looking, too: the title names the file for a while.
        screen_.noteInTitle(saved.ok ? "saved " + saved.path.filename().string() : "screen not saved",
                            monotonicNanoseconds() + kTitleNoteTime);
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

  // The bands of rows of `picture` that differ from shown_, each with the
  // columns that differ in it; shown_ takes them.
  void changedAreas(const Picture& picture) {
    changed_.clear();
    const auto width = static_cast<std::size_t>(picture.width);
    for (int y = 0; y < picture.height; ++y) {
      const std::uint32_t* row = picture.pixels.data() + y * width;
      std::uint32_t* kept = shown_.data() + y * width;
      if (std::memcmp(row, kept, width * sizeof(std::uint32_t)) == 0) continue;
      int left = 0;
      while (row[left] == kept[left]) ++left;
      int right = picture.width;
      while (row[right - 1] == kept[right - 1]) --right;
      std::copy(row + left, row + right, kept + left);
      if (!changed_.empty() && changed_.back().bottom == y) {
        support::Area& band = changed_.back();
        band.bottom = y + 1;
        band.left = std::min(band.left, left);
        band.right = std::max(band.right, right);
      } else {
        changed_.push_back(support::Area{left, y, right, y + 1});
      }
    }
  }

  Screen& screen_;
  Pacing& pacing_;
  RunFiles files_;
  const char* programName_;
  const std::int64_t start_ = monotonicNanoseconds();
  std::int64_t shownRefresh_ = 0;
  std::vector<std::uint32_t> shown_;
  std::vector<support::Area> changed_;
  std::uint64_t lastScans_ = 0;
  int quietRefreshes_ = 0;  // text refreshes in a row whose picture did not change
  int shownWidth_ = 0;
  int shownHeight_ = 0;
  bool redrawNeeded_ = true;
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
  const VideoChoice choice = chooseVideoDriver([](const char* name) -> const char* { return std::getenv(name); });
  if (!choice.failure.empty()) return choice.failure;
  if (choice.drivers != nullptr) SDL_SetHint(SDL_HINT_VIDEODRIVER, choice.drivers);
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

int runWindow(const Program& program, int argc, char** argv, const Icon& icon, const char* title) {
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

  const system::BreakRequests breaks;
  // The break requests are ours; SDL would turn the signals into SDL_QUIT.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");

  WindowSettings settings;
  settings.title = title != nullptr ? title : program.name;
  settings.programName = program.name;
  settings.width = parsed.options.width;
  settings.height = parsed.options.height;
  settings.fullScreen = parsed.options.fullScreen;
  settings.icon = icon;
  settings.scaler = scalerFromEnvironment();
  Screen screen;
  std::string failure;
  {
    system::HeldStandardError held;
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

  Pacing pacing(options.vsync, options.stats);
  pacing.start(screen.window(), program.name);
  PresentLog presents;
  FrameLog frames;
  RunFiles files{replay, recorded ? &recording.start() : nullptr,
                 presents.enabled() ? &presents : nullptr, frames.enabled() ? &frames : nullptr};
  int code = 0;
  {
    SdlHost host(screen, pacing, files, program.name);
    code = runProgram(host, program);
  }
  pacing.report(program.name);
  if (recorded) recording.finish();
  presents.write(program.name, screen);
  frames.write(program.name);
  screen.close();
  SDL_Quit();
  return code;
}

}  // namespace

int run(const Program& program, int argc, char** argv, const Icon& icon, const char* title) {
  // The renderer check's child answers on its standard output, and nothing else.
  if (rendererCheckRequested()) return answerRendererCheck();
  system::connectUserMessages(title != nullptr ? title : program.name);
  return runWindow(program, argc, argv, icon, title);
}

}  // namespace sdl
