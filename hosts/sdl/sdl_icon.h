// sdl_icon.h - a window icon as the executable carries it: made at build
// time from the program's own picture (tools/icons), never read from a file
// at run time.
#pragma once

#include <cstdint>

namespace sdl {

// One square image: size x size pixels of 0xAARRGGBB, row-major, top row first.
struct IconImage {
  int size;
  const std::uint32_t* pixels;
};

struct Icon {
  const IconImage* images = nullptr;  // any number of sizes, in any order
  int count = 0;
};

}  // namespace sdl
