// Whole-program runs on the headless machine, keeping every frame shown.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "hosts/headless/headless.h"
#include "pc/keyboard.h"

namespace testing_support {

using FrameBytes = std::vector<std::uint8_t>;

struct ProgramRun {
  headless::Result result;
  std::vector<FrameBytes> frames;
  std::vector<pc::Dac> dacs;
};

// One run, every frame kept. Every run here ends on its keys: one the
// headless machine had to stop (Result::stalled) fails the test, saying so.
inline ProgramRun runProgram(const pc::Program& program, headless::Options options) {
  ProgramRun run;
  options.onFrame = [&run](const headless::Frame& frame) {
    run.frames.emplace_back(frame.pixels, frame.pixels + 64000);
    run.dacs.push_back(*frame.dac);
  };
  run.result = headless::run(program, options);
  if (run.result.stalled) {
    int lastKey = options.lastFrame;
    for (const headless::ScriptedKey& key : options.keys) lastKey = std::max(lastKey, key.frame);
    ADD_FAILURE() << program.name << " did not end on its keys: stopped after " << run.result.frames
                  << " frames, the last key typed after frame " << lastKey;
  }
  return run;
}

inline pc::Key key(char character) {
  return pc::keyForCharacter(static_cast<std::uint8_t>(character));
}

// The same key typed once a frame, from `firstFrame` on.
inline std::vector<headless::ScriptedKey> keyEveryFrame(char character, int firstFrame, int count) {
  std::vector<headless::ScriptedKey> keys;
  for (int i = 0; i < count; ++i) {
    keys.push_back({firstFrame + i, key(character)});
  }
  return keys;
}

inline void append(std::vector<headless::ScriptedKey>& keys,
                   const std::vector<headless::ScriptedKey>& more) {
  keys.insert(keys.end(), more.begin(), more.end());
}

inline std::uint8_t pixel(const FrameBytes& frame, int x, int y) { return frame[y * 320 + x]; }

// The text of a screen row (1-based, as the screen counts them) as code-page-437 bytes.
inline std::string rowBytes(const pc::TextScreen& screen, int row) {
  std::string bytes;
  for (int column = 0; column < pc::kTextColumns; ++column) {
    bytes += static_cast<char>(screen[(row - 1) * pc::kTextColumns + column].character);
  }
  return bytes.substr(0, bytes.find_last_not_of(' ') + 1);
}

}  // namespace testing_support
