// window_probe - a small program on the SDL backend that drive_window.py
// steers through a real window: it reports every key it reads and shows
// screens whose pixels are known.
//
// Standard output, one line each, flushed at once:
//   "text ready"       the instruction screen is written; keys are read next
//   "key N"            a console read gave N (an extended key gives 0, then its scan code)
//   "graphics ready"   mode 13h shows the colour blocks below; keys are polled once a refresh
// Text: row 0 "window_probe", row 1 solid blocks (DBh) in columns 0..78.
// 'g' switches to mode 13h: DAC entries 1..8 as kBlockColours, the frame
// four blocks across and two down, 80 x 100 pixels each, colours 1..8 in
// reading order; rows 196..199 carry a bar of colour 4 that moves every
// refresh, so every frame differs as in an animation. ESC ends with exit code 0.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "pc/pc.h"
#include "hosts/sdl/sdl_host.h"

namespace {

// 6-bit red, green, blue of DAC entries 1..8.
constexpr std::uint8_t kBlockColours[8][3] = {
    {63, 0, 0}, {0, 63, 0}, {0, 0, 63}, {63, 63, 63}, {63, 63, 0}, {0, 63, 63}, {63, 0, 63}, {21, 42, 32},
};
constexpr int kWidth = 320;
constexpr int kBarTop = 196;
constexpr int kBarWidth = 16;

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

void waitRetrace() {
  while ((pc::inByte(pc::kInputStatus1) & pc::kRetraceBit) != 0) {
  }
  while ((pc::inByte(pc::kInputStatus1) & pc::kRetraceBit) == 0) {
  }
}

void drawBlocks(std::uint8_t* frame) {
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      frame[y * kWidth + x] = static_cast<std::uint8_t>(1 + x / 80 + 4 * (y / 100));
    }
  }
}

void drawBar(std::uint8_t* frame, int refresh) {
  const int left = refresh * 2 % kWidth;
  for (int y = kBarTop; y < 200; ++y) {
    std::memset(frame + y * kWidth, 0, kWidth);
    for (int x = left; x < left + kBarWidth && x < kWidth; ++x) frame[y * kWidth + x] = 4;
  }
}

void startUp() { pc::startConsole(); }

void mainRoutine() {
  pc::consoleClear();
  pc::consoleWriteLine("window_probe");
  pc::consoleWriteLine(std::string(79, '\xDB'));  // 79 so the cursor stays on the next row
  say("text ready");
  for (;;) {
    const std::uint8_t code = pc::consoleReadKey();
    say("key " + std::to_string(code));
    pc::consoleWriteLine("key " + std::to_string(code));
    if (code == 'g') break;
  }

  pc::setVideoMode(pc::kModeGraphics);
  pc::outByte(pc::kDacWriteIndex, 1);
  pc::outBlock(pc::kDacData, &kBlockColours[0][0], sizeof kBlockColours);
  std::uint8_t* frame = pc::frameMemory();
  waitRetrace();
  drawBlocks(frame);
  say("graphics ready");
  for (int refresh = 0;; ++refresh) {
    waitRetrace();
    drawBar(frame, refresh);
    if (pc::consoleKeyPressed()) {
      const std::uint8_t code = pc::consoleReadKey();
      say("key " + std::to_string(code));
      if (code == 27) break;
    }
  }
  pc::setVideoMode(pc::kModeText);
}

const pc::Program kProgram{"window_probe", startUp, mainRoutine};

}  // namespace

int main(int argc, char** argv) { return sdl::run(kProgram, argc, argv); }
