// gif_lzw.h - the LZW coding of a GIF image's 8-bit indices.
//
// The codes are those every GIF decoder reads: a clear code (256) first,
// end of information (257) last, new strings numbered from 258, the code
// width growing from 9 bits to 12 as the table grows, and a clear code
// whenever it is full; packed least significant bit first into sub-blocks of
// at most 255 bytes, each led by its length. The image descriptor's code-size
// byte (8) and the terminating empty sub-block are not part of it.
//
// The coder codes runs. Each code stands for the longest run of one index
// the table holds, or for as much of the input's run as is left. A decoder
// adds a string after every code, the last string and the next index: here
// that teaches the table the next longer run whenever a run goes on, and
// any other string is given its code but never used. So a run costs a few
// codes however long it is, and no code needs a search of the table. On the
// capture's frames, solid faces over a transparent rest, the files come out
// about a tenth larger than the longest-match coding would make them.
//
//   capture::LzwCoder coder;
//   const std::vector<std::uint8_t>& blocks = coder.code(indices, count);
//   // blocks[0] is the first sub-block's length, and so on
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace capture {

class LzwCoder {
 public:
  LzwCoder();

  // The sub-blocks for these indices, at most a frame's (64000); valid until
  // the next call.
  const std::vector<std::uint8_t>& code(const std::uint8_t* indices, std::size_t count);
  // Those of the last call again.
  const std::vector<std::uint8_t>& blocks() const { return blocks_; }

 private:
  static constexpr int kClear = 256;
  static constexpr int kEnd = 257;
  static constexpr int kFirstString = 258;
  static constexpr int kCodes = 4096;
  // An image holds at most a frame's indices. Each new run of an index comes
  // after a run one shorter of it has been coded, so runs up to n long have
  // taken 1 + 2 + ... + (n - 1) indices: within a frame, runs up to 358
  // (and one slot more, written ahead of the runs known).
  static constexpr std::size_t kMostIndices = 64000;
  static constexpr std::size_t kLongestRun = 359;
  // Every index alone, then a clear code every 3838 codes, at 12 bits at most.
  static constexpr std::size_t kMostBytes = (kMostIndices + kMostIndices / 3838 + 3) * 12 / 8 + 16;

  // The packed bytes cut into sub-blocks.
  const std::vector<std::uint8_t>& blocked();

  // For each index, how long a run of it the table holds (1: the index
  // alone), and the codes of its runs of 1, 2, ... that long.
  std::array<std::uint16_t, 256> knownRuns_{};
  std::array<std::array<std::uint16_t, kLongestRun>, 256> runCodes_{};
  std::vector<std::uint8_t> bytes_;  // the codes packed, byteCount_ of them
  std::size_t byteCount_ = 0;
  std::vector<std::uint8_t> blocks_;  // the same bytes in sub-blocks
};

}  // namespace capture
