// The heap: blocks from the process heap, within the old PC's free memory.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "pc/core.h"
#include "pc/heap.h"
#include "pc/pc.h"

namespace pc {

namespace {

struct Block {
  void* address;
  std::size_t bytes;
};

std::vector<Block> blocks;  // handed out, not yet given back
std::size_t bytesInUse = 0;
bool refused = false;

}  // namespace

void setHeapRefused(bool refuse) { refused = refuse; }

std::size_t heapBytesInUse() { return bytesInUse; }

// Not inlined, so the return address is the caller's place for the error report.
[[gnu::noinline]] void* heapAlloc(std::size_t bytes) {
  const void* place = __builtin_return_address(0);
  core::atEntry();
  if (refused || bytes > kHeapCapacity - bytesInUse) core::runtimeErrorAt(203, place);
  // A fresh block reads as zeros, so a run's bytes never depend on what the
  // process heap held before.
  void* address = std::calloc(std::max<std::size_t>(bytes, 1), 1);
  if (address == nullptr) core::runtimeErrorAt(203, place);
  blocks.push_back(Block{address, bytes});
  bytesInUse += bytes;
  return address;
}

[[gnu::noinline]] void heapFree(void* block, std::size_t bytes) {
  const void* place = __builtin_return_address(0);
  core::atEntry();
  const auto found = std::find_if(blocks.begin(), blocks.end(), [&](const Block& b) { return b.address == block; });
  // Giving back what was never handed out, or with another size, is the
  // run time's "invalid pointer operation".
  if (found == blocks.end() || found->bytes != bytes) core::runtimeErrorAt(204, place);
  std::free(found->address);
  bytesInUse -= found->bytes;
  blocks.erase(found);
}

namespace core {

void resetHeap() {
  for (const Block& block : blocks) std::free(block.address);
  blocks.clear();
  bytesInUse = 0;
}

}  // namespace core

}  // namespace pc
