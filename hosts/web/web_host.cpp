// The browser backend: the clock, the waits, the key queue and the canvas.
#include "hosts/web/web_host.h"

#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/adapter.h"
#include "support/cp437.h"
#include "pc/frames.h"
#include "pc/host.h"
#include "replay/key_record.h"
#include "replay/key_script.h"
#include "replay/replay_link.h"
#include "pc/keyboard.h"
#include "pc/pc.h"
#include "support/sharp_scale.h"

// The page's side, reached through Module.pc (hosts/web/pc.js). None of these waits.
EM_JS(void, web_define_key, (const char* name, int event), { Module.pc.defineKey(UTF8ToString(name), event); });
EM_JS(int, web_next_event, (), { return Module.pc.nextKey(); });
EM_JS(void, web_show, (const void* rgba, int width, int height, int frame),
      { Module.pc.show(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height, frame); });
EM_JS(void, web_key_typed, (int character, int scanCode, int kept, int frame),
      { Module.pc.keyTyped(character, scanCode, kept !== 0, frame); });
EM_JS(void, web_record, (const char* text, int length), { Module.pc.record(UTF8ToString(text, length)); });
EM_JS(void, web_replay_refused, (const char* message), { Module.pc.replayRefused(UTF8ToString(message)); });
EM_JS(void, web_replay_over, (), { Module.pc.replayOver(); });
EM_JS(void, web_console_text, (const char* text, int length), { Module.pc.consoleText(UTF8ToString(text, length)); });
EM_JS(void, web_held, (int holding, int frame), { Module.pc.held(holding !== 0, frame); });
// The one that waits: the page's video encoder takes the frame at its pace.
EM_ASYNC_JS(void, web_video_frame, (const void* rgba, int width, int height, double refresh), {
  await Module.pc.videoFrame(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height, refresh);
});

namespace web {

using pc::Program;
using pc::frameOfNextKeyCheck;
using pc::kModeGraphics;
using pc::newestFrame;
using pc::requestBreak;
using pc::videoMode;
using replay::LinkRead;
using replay::ScriptRead;
using replay::decodeReplayLink;
using replay::kUnreadableLink;
using replay::parseKeyScript;

using pc::Key;
using pc::Picture;
using pc::keyForCharacter;
using pc::listenToKeys;
using pc::presentedPicture;
using pc::textScreen;
using pc::TextScreen;
using replay::KeyRecorder;
using replay::KeyReplay;
using replay::kInstructionScreenHold;
using support::cp437ToUnicode;
using support::unicodeToCp437;

namespace {

constexpr std::int64_t kNanosecondsPerMillisecond = 1'000'000;
constexpr std::int64_t kLongestSleepMilliseconds = 1000;

// The picture last handed to the page, as the canvas takes it: R, G, B, A
// bytes, which a little-endian word holds as 0xAABBGGRR.
std::array<std::uint32_t, Picture::kMaxWidth * Picture::kMaxHeight> shownPixels{};
int shownWidth = 0;
int shownHeight = 0;

// The screen as the program left it, scanned out once more after the run:
// the last mode set before the end is never shown by a refresh of its own.
Picture finalPicture{};

constexpr std::uint32_t canvasPixel(std::uint32_t rgb) {
  return 0xFF000000u | (rgb & 0xFFu) << 16 | (rgb & 0xFF00u) | (rgb >> 16 & 0xFFu);
}
static_assert(canvasPixel(0x123456) == 0xFF563412u);

// Hands the picture to the page when it differs from the one shown: the
// canvas keeps the newest refresh, and the browser puts whatever the canvas
// holds on the display at its own refresh, whole, never torn. `frame` is the
// frame it shows (frames.h), -1 for a text screen.
void showPicture(const Picture& picture, int frame) {
  const std::size_t count = static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height);
  bool changed = picture.width != shownWidth || picture.height != shownHeight;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t pixel = canvasPixel(picture.pixels[i]);
    changed = changed || shownPixels[i] != pixel;
    shownPixels[i] = pixel;
  }
  shownWidth = picture.width;
  shownHeight = picture.height;
  if (changed) web_show(shownPixels.data(), shownWidth, shownHeight, frame);
}

// The text screen as words for the page (a screen reader reads them): its
// rows as UTF-8 lines, trailing blanks and blank rows at the end left out;
// empty in graphics mode. Told to the page when it changes.
std::string consoleText;
TextScreen toldScreen{};
bool toldText = false;
bool toldGraphics = false;

void appendUtf8(std::string& text, char32_t c) {
  if (c < 0x80) {
    text += static_cast<char>(c);
  } else if (c < 0x800) {
    text += static_cast<char>(0xC0 | c >> 6);
    text += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    text += static_cast<char>(0xE0 | c >> 12);
    text += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    text += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void tellConsoleText(bool graphics) {
  if (graphics) {
    if (toldGraphics) return;
    toldGraphics = true;
    toldText = false;
    web_console_text("", 0);
    return;
  }
  const TextScreen& screen = textScreen();
  if (toldText && std::memcmp(screen.data(), toldScreen.data(), sizeof(TextScreen)) == 0) return;
  toldText = true;
  toldGraphics = false;
  toldScreen = screen;
  consoleText.clear();
  std::size_t kept = 0;  // the text up to the last row with anything on it
  for (int row = 0; row < pc::kTextRows; ++row) {
    std::size_t lineEnd = consoleText.size();
    for (int column = 0; column < pc::kTextColumns; ++column) {
      const std::uint8_t code = screen[static_cast<std::size_t>(row * pc::kTextColumns + column)].character;
      // NUL and the blank show nothing; every other byte is its glyph's character.
      appendUtf8(consoleText, code == 0 ? U' ' : cp437ToUnicode(code));
      if (code != 0 && code != ' ') lineEnd = consoleText.size();
    }
    consoleText.resize(lineEnd);
    if (lineEnd > 0 && consoleText.back() != '\n') kept = consoleText.size();
    consoleText += '\n';
  }
  consoleText.resize(kept);
  web_console_text(consoleText.data(), static_cast<int>(consoleText.size()));
}

// A text screen's picture is a matter of its cells, the cursor's place and
// the cursor's blink: with the first two as they were at the last picture
// handed over, only the cursor's cell can differ, and only it is compared.
struct TextShown {
  bool valid = false;
  TextScreen cells{};
  int cursorColumn = 0;
  int cursorRow = 0;
};
TextShown textShown;

// True when the text screen's cells and cursor are those of the picture last
// handed over; notes them otherwise.
bool sameTextAsShown() {
  const TextScreen& cells = textScreen();
  const int column = pc::cursorColumn();
  const int row = pc::cursorRow();
  if (textShown.valid && column == textShown.cursorColumn && row == textShown.cursorRow &&
      std::memcmp(cells.data(), textShown.cells.data(), sizeof(TextScreen)) == 0) {
    return true;
  }
  textShown = TextShown{true, cells, column, row};
  return false;
}

// Hands the picture over when the cursor's cell differs from the one shown.
void showCursorCell(const Picture& picture) {
  if (picture.width != shownWidth || picture.height != shownHeight) {
    showPicture(picture, -1);
    return;
  }
  const int cellWidth = picture.width / pc::kTextColumns;
  const int cellHeight = picture.height / pc::kTextRows;
  const int column = textShown.cursorColumn;
  const int row = textShown.cursorRow;
  if (column < 0 || column >= pc::kTextColumns || row < 0 || row >= pc::kTextRows) return;
  bool changed = false;
  for (int y = row * cellHeight; y < (row + 1) * cellHeight; ++y) {
    for (int x = column * cellWidth; x < (column + 1) * cellWidth; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width) +
                            static_cast<std::size_t>(x);
      const std::uint32_t pixel = canvasPixel(picture.pixels[i]);
      changed = changed || shownPixels[i] != pixel;
      shownPixels[i] = pixel;
    }
  }
  if (changed) web_show(shownPixels.data(), shownWidth, shownHeight, -1);
}

// Gives the browser its turn for about `nanoseconds`: whole milliseconds,
// rounded up so that one sleep reaches the deadline, and at least one.
void yieldFor(std::int64_t nanoseconds) {
  const std::int64_t milliseconds = std::clamp<std::int64_t>(
      (nanoseconds + kNanosecondsPerMillisecond - 1) / kNanosecondsPerMillisecond, 1, kLongestSleepMilliseconds);
  emscripten_sleep(static_cast<unsigned>(milliseconds));
}

// A packed key event as the keyboard BIOS's press: the key and its shift state.
pc::ShiftState eventShifts(int value) {
  pc::ShiftState state;
  state.shift = (value & kEventShift) != 0;
  state.ctrl = (value & kEventCtrl) != 0;
  return state;
}
pc::PhysicalKey eventPhysicalKey(int value) { return static_cast<pc::PhysicalKey>(value & 0xFFFF); }

class WebHost final : public pc::Host, public pc::KeyListener {
 public:
  WebHost(KeyReplay& replay, KeyRecorder& recorder)
      : startMilliseconds_(emscripten_get_now()), replay_(replay), recorder_(recorder) {
    listenToKeys(this);
  }
  ~WebHost() override { listenToKeys(nullptr); }
  WebHost(const WebHost&) = delete;
  WebHost& operator=(const WebHost&) = delete;

  std::int64_t now() override {
    const double elapsed = (emscripten_get_now() - startMilliseconds_) * static_cast<double>(kNanosecondsPerMillisecond);
    // performance.now() never goes back; the guard keeps that true whatever it reports.
    if (elapsed > static_cast<double>(latest_)) latest_ = static_cast<std::int64_t>(elapsed);
    return latest_;
  }

  void sleepUntil(std::int64_t deadline) override {
    for (std::int64_t time = now(); time < deadline; time = now()) yieldFor(deadline - time);
  }

  void waitForKey(std::int64_t deadline) override {
    for (;;) {
      if (takeQueuedEvents()) return;
      const std::int64_t time = now();
      const std::int64_t until = replay_.waitForKey(time, deadline);
      if (time >= until) return;
      yieldFor(until - time);
    }
  }

  void pollInput() override { takeQueuedEvents(); }

  void keyCheck(int frame) override { replay_.keyCheck(frame); }

  void keyTaken(Key key, int frame, bool start) override { recorder_.keyTaken(key, frame, start); }
  void keyCheckMade(int frame) override { recorder_.keyCheckMade(frame); }
  void pauseMade(int frame, std::int64_t refreshes) override { recorder_.pauseMade(frame, refreshes); }

  void present(std::int64_t refresh) override {
    lastRefresh_ = refresh;
    const bool graphics = videoMode() == kModeGraphics;
    if (graphics) {
      textShown.valid = false;
      showPicture(presentedPicture(), newestFrame());
    } else if (sameTextAsShown()) {
      showCursorCell(presentedPicture());
    } else {
      showPicture(presentedPicture(), -1);
    }
    tellConsoleText(graphics);
    tellHold(graphics);
  }

  std::int64_t lastRefresh() const { return lastRefresh_; }

 private:
  // The Pause key's hold as the page last heard of it; the refreshes go on
  // through a hold, so the page hears of each change at the next one.
  void tellHold(bool graphics) {
    const bool holding = pc::pauseHeld();
    if (holding == toldHolding_) return;
    toldHolding_ = holding;
    web_held(holding ? 1 : 0, graphics ? newestFrame() : -1);
  }

  // Moves the page's queued key events into the keyboard buffer, as the
  // replay's rules say; true when a key was typed or a break requested.
  bool takeQueuedEvents() {
    bool any = false;
    for (int event = web_next_event(); event >= 0; event = web_next_event()) {
      const int kind = event >> kEventKindShift;
      if (kind == kEventBreak) {
        any = true;
        requestBreak();
        continue;
      }
      const int value = event & kEventValueMask;
      // What the press types: a character of the page's, in code page 437
      // (one the PC lacks types nothing), or the BIOS's key, if any.
      std::optional<Key> key;
      if (kind == kEventKey) {
        key = pc::biosKey(eventPhysicalKey(value), eventShifts(value));
      } else {
        const int character = unicodeToCp437(static_cast<char32_t>(value));
        if (character < 0) continue;
        key = keyForCharacter(static_cast<std::uint8_t>(character));
      }
      if (kind == kEventKey && pc::breakKey(eventPhysicalKey(value), eventShifts(value))) {
        any = true;  // a break ends a replay too
        pc::pressKey(eventPhysicalKey(value), eventShifts(value));
        continue;
      }
      const KeyReplay::Offered offered = replay_.offerPress(key, [&] {
        return kind == kEventKey ? pc::pressKey(eventPhysicalKey(value), eventShifts(value))
                                 : pc::pressCharacter(key->character);
      });
      if (offered == KeyReplay::Offered::kWithheld) continue;
      any = true;
      if (!key || (offered != KeyReplay::Offered::kKept && offered != KeyReplay::Offered::kDropped)) continue;
      web_key_typed(key->character, key->scanCode, offered == KeyReplay::Offered::kKept ? 1 : 0,
                    frameOfNextKeyCheck());
    }
    return any;
  }

  double startMilliseconds_;
  std::int64_t latest_ = 0;
  std::int64_t lastRefresh_ = 0;
  bool toldHolding_ = false;
  KeyReplay& replay_;
  KeyRecorder& recorder_;
};

// The PC for a video of a recorded run: time moves only as the program
// waits, and every new frame goes to the page, scaled.
class VideoHost final : public pc::Host {
 public:
  VideoHost(KeyReplay& replay, int lastFrame, int width, int height)
      : replay_(replay),
        lastFrame_(lastFrame),
        width_(width),
        height_(height),
        layout_(support::sharpLayout(width, height, pc::kGraphicsWidth, pc::kGraphicsHeight)),
        scaled_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {}

  std::int64_t now() override { return now_; }
  void sleepUntil(std::int64_t deadline) override { now_ = std::max(now_, deadline); }
  void waitForKey(std::int64_t deadline) override { now_ = std::max(now_, replay_.waitForKey(now_, deadline)); }
  void pollInput() override {}
  void keyCheck(int frame) override { replay_.keyCheck(frame); }

  void present(std::int64_t refresh) override {
    const int frame = newestFrame();
    if (videoMode() != kModeGraphics || frame == lastSent_) return;  // a pause holds the frame sent
    lastSent_ = frame;
    // The ESC after the last frame ends the program; one that went on past
    // it (a script whose keys it never took) is ended.
    if (frame > lastFrame_) {
      requestBreak();
      return;
    }
    scaler_.scale(presentedPicture().pixels.data(), pc::kGraphicsWidth, pc::kGraphicsHeight, layout_,
                  scaled_.data(), width_);
    for (std::uint32_t& pixel : scaled_) pixel = canvasPixel(pixel);
    web_video_frame(scaled_.data(), width_, height_, static_cast<double>(refresh));
  }

 private:
  KeyReplay& replay_;
  int lastFrame_;
  int width_;
  int height_;
  support::ScaleLayout layout_;
  support::SharpScaler scaler_;
  std::vector<std::uint32_t> scaled_;
  std::int64_t now_ = 0;
  int lastSent_ = -1;
};

}  // namespace

int replayForVideo(const Program& program, std::string_view script, int width, int height) {
  const ScriptRead read = parseKeyScript(script, kReplayScriptName, program.name);
  if (!read.ok) {
    web_replay_refused(read.error.c_str());
    return kReplayRefused;
  }
  replay::KeyScript keys = read.script;
  const int lastFrame = std::max(keys.lastFrameShown(), 0);
  // ESC after the last frame shown, as the headless machine types it after
  // capture's last frame; the replay's own keys come first at that check.
  keys.keys.push_back({lastFrame, pc::kEscKey});
  keys.end.reset();
  KeyReplay replay(keys, 0);
  VideoHost host(replay, lastFrame, width, height);
  return runProgram(host, program);
}

int run(const Program& program, std::string_view replayLink) {
  KeyReplay replay;
  if (!replayLink.empty()) {
    const LinkRead link = decodeReplayLink(replayLink);
    if (!link.ok) {
      web_replay_refused(std::string(kUnreadableLink).c_str());
      return kReplayRefused;
    }
    const ScriptRead read = parseKeyScript(link.text, kReplayScriptName, program.name);
    if (!read.ok) {
      web_replay_refused(read.error.c_str());
      return kReplayRefused;
    }
    // The page's keys count again once the replay has typed its last key.
    replay = KeyReplay(read.script, kInstructionScreenHold, [] { web_replay_over(); });
  }
  for (const NamedKey& key : kNamedKeys) web_define_key(key.name, key.event);
  toldText = toldGraphics = false;
  textShown.valid = false;
  KeyRecorder recorder(program.name,
                       [](std::string_view line) { web_record(line.data(), static_cast<int>(line.size())); });
  int code = 0;
  {
    WebHost host(replay, recorder);
    code = runProgram(host, program);
    scanOut(host.lastRefresh() + 1, finalPicture);
  }
  recorder.finish();
  showPicture(finalPicture, -1);
  tellConsoleText(pc::videoMode() == kModeGraphics);
  return code;
}

}  // namespace web
