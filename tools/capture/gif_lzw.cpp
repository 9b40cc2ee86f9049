#include "tools/capture/gif_lzw.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace capture {
namespace {

// Where runs begin among the 64 indices from first[0]: bit k is set when
// first[k] differs from first[k - 1]. first[-1] must be readable, and all
// 64 indices: sixteen at a time where the processor compares them so.
std::uint64_t runStarts(const std::uint8_t* first) {
  std::uint64_t starts = 0;
#if defined(__SSE2__)
  for (int k = 0; k < 64; k += 16) {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + k));
    const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + k - 1));
    const auto same = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(here, before)));
    starts |= static_cast<std::uint64_t>(~same & 0xFFFF) << k;
  }
#else
  for (int k = 0; k < 64; ++k) starts |= static_cast<std::uint64_t>(first[k] != first[k - 1]) << k;
#endif
  return starts;
}

}  // namespace

LzwCoder::LzwCoder() : bytes_(kMostBytes) {
  for (int index = 0; index < 256; ++index) runCodes_[static_cast<std::size_t>(index)][0] = static_cast<std::uint16_t>(index);
}

const std::vector<std::uint8_t>& LzwCoder::code(const std::uint8_t* indices, std::size_t count) {
  if (count > kMostIndices) throw std::length_error("an image of more indices than a frame's");
  // The coder's state lives in locals, so that the byte stores below cannot
  // be taken to change it.
  int next = kFirstString;  // the code the next new string gets
  int width = 9;
  std::uint64_t bits = 0;  // not yet whole bytes, lowest first
  int bitCount = 0;
  std::uint8_t* const first = bytes_.data();
  std::uint8_t* out = first;
  auto put = [&](int code) {
    bits |= static_cast<std::uint64_t>(code) << bitCount;
    bitCount += width;
    // The whole bytes out, without a test: eight are stored, as many kept
    // (at most two, as at most 7 + 12 bits are waiting).
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(out, &bits, 8);
    } else {
      for (int k = 0; k < 8; ++k) out[k] = static_cast<std::uint8_t>(bits >> (8 * k));
    }
    const int whole = bitCount / 8;
    out += whole;
    bits >>= 8 * whole;
    bitCount -= 8 * whole;
    // The decoder widens its codes once the next new string no longer fits
    // the width, counting a step behind: widen after the code that reaches it.
    if (next >= (1 << width) && width < 12) ++width;
  };
  auto clearTable = [&] {
    knownRuns_.fill(1);  // every index alone
    next = kFirstString;
    width = 9;
  };

  clearTable();
  put(kClear);
  // A run of the input, coded as the longest runs of its index the table
  // knows; each but the last, followed by the same index, teaches the
  // table the run one longer. `last`: nothing follows the run.
  auto codeRun = [&](std::uint8_t index, std::size_t left, bool last) {
    std::array<std::uint16_t, kLongestRun>& codes = runCodes_[index];
    std::uint16_t& known = knownRuns_[index];
    do {
      const std::size_t length = std::min<std::size_t>(left, known);
      put(codes[length - 1]);
      left -= length;
      if (left == 0 && last) break;
      // The decoder now adds this string and the index that follows it; a
      // full table is cleared instead. When the run goes on, this was the
      // longest run known and the new string the next longer one; any other
      // string is never coded again here, but takes its code all the same.
      // (The code is stored either way, without a test: beyond the runs
      // known it is unused.)
      if (next < kCodes - 1) {
        codes[known] = static_cast<std::uint16_t>(next++);
        known = static_cast<std::uint16_t>(known + (left > 0 ? 1 : 0));
      } else {
        put(kClear);
        clearTable();
      }
    } while (left > 0);
  };
  // The runs found 64 indices at a time, a bit for each that begins one;
  // the last few indices one by one.
  std::size_t start = 0;  // where the current run began
  std::size_t at = 1;
  for (; at + 64 <= count; at += 64) {
    for (std::uint64_t starts = runStarts(indices + at); starts != 0; starts &= starts - 1) {
      const std::size_t boundary = at + static_cast<std::size_t>(std::countr_zero(starts));
      codeRun(indices[start], boundary - start, false);
      start = boundary;
    }
  }
  for (; at < count; ++at) {
    if (indices[at] != indices[at - 1]) {
      codeRun(indices[start], at - start, false);
      start = at;
    }
  }
  if (count > 0) codeRun(indices[start], count - start, true);
  put(kEnd);
  if (bitCount > 0) *out++ = static_cast<std::uint8_t>(bits);
  byteCount_ = static_cast<std::size_t>(out - first);
  return blocked();
}

const std::vector<std::uint8_t>& LzwCoder::blocked() {
  blocks_.clear();
  for (std::size_t at = 0; at < byteCount_; at += 255) {
    const std::size_t length = std::min<std::size_t>(255, byteCount_ - at);
    blocks_.push_back(static_cast<std::uint8_t>(length));
    blocks_.insert(blocks_.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(at),
                   bytes_.begin() + static_cast<std::ptrdiff_t>(at + length));
  }
  return blocks_;
}

}  // namespace capture
