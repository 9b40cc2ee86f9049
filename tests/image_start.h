// image_start.h - where the running test executable's image starts in
// memory, as the system itself tells it (not as the run-time error report
// finds it): the lowest mapping of the executable's own file in
// /proc/self/maps on Linux, the process's own module on Windows. 0 when it
// cannot be told. One file per system: image_start_posix.cpp, image_start_windows.cpp.
#pragma once

#include <cstdint>

namespace testing_support {

std::uintptr_t imageStart();

}  // namespace testing_support
