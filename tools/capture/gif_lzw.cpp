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

// How many of the next `limit` indices from `first` equal `index`: sixteen
// at a time where the processor compares them so, else eight.
std::size_t runLength(const std::uint8_t* first, std::size_t limit, std::uint8_t index) {
  std::size_t length = 0;
#if defined(__SSE2__)
  const __m128i pattern = _mm_set1_epi8(static_cast<char>(index));
  for (; length + 16 <= limit; length += 16) {
    const __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + length));
    const unsigned differ = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(sixteen, pattern))) & 0xFFFF;
    if (differ != 0) return length + static_cast<std::size_t>(std::countr_zero(differ));
  }
#endif
  if constexpr (std::endian::native == std::endian::little) {
    const std::uint64_t pattern = index * std::uint64_t{0x0101010101010101};
    for (; length + 8 <= limit; length += 8) {
      std::uint64_t eight;
      std::memcpy(&eight, first + length, 8);
      const std::uint64_t differ = eight ^ pattern;
      if (differ != 0) return length + static_cast<std::size_t>(std::countr_zero(differ) / 8);
    }
  }
  while (length < limit && first[length] == index) ++length;
  return length;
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
  const std::uint8_t* const end = indices + count;
  for (const std::uint8_t* at = indices; at < end;) {
    // A run of the input, coded as the longest runs of its index the table
    // knows; each but the last, followed by the same index, teaches the
    // table the run one longer.
    const std::uint8_t index = *at;
    std::size_t left = runLength(at, static_cast<std::size_t>(end - at), index);
    at += left;
    std::array<std::uint16_t, kLongestRun>& codes = runCodes_[index];
    std::uint16_t& known = knownRuns_[index];
    do {
      const std::size_t length = std::min<std::size_t>(left, known);
      put(codes[length - 1]);
      left -= length;
      if (left == 0 && at == end) break;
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
  }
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
