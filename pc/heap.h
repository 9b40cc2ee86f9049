// heap.h - the PC's heap as a host sets it up.
//
// Blocks come from the process heap, but no more than kHeapCapacity bytes are
// handed out at once: the old PC had a few hundred kilobytes free below 640K
// once DOS and the program were loaded. A host can make the heap refuse every
// request (the headless machine's Options::refuseHeap), which is how a run
// meets the run-time error 203 of a machine short of memory.
#pragma once

#include <cstddef>

namespace pc {

inline constexpr std::size_t kHeapCapacity = 512 * 1024;

// From now on (and for later runs, until switched back) every heapAlloc is
// refused. Call it between runs.
void setHeapRefused(bool refused);

// Bytes in blocks handed out and not yet given back.
std::size_t heapBytesInUse();

}  // namespace pc
