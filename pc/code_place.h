// code_place.h - where in the executable a code address lies, for the
// run-time error's report (segment and offset, run.cpp): the address's
// distance from the start of the loaded image that holds it. The same binary
// gives the same place at every run, wherever the loader puts it. Where the
// image cannot be told, the address itself. One implementation per system:
// code_place_posix.cpp (the dynamic linker's dladdr), code_place_windows.cpp
// (the module that holds the address).
#pragma once

#include <cstdint>

namespace pc::core {

std::uint32_t placeInImage(const void* address);

}  // namespace pc::core
