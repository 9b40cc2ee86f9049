// The place of a code address in its loaded image, by dladdr (see code_place.h).
#include "pc/code_place.h"

#include <dlfcn.h>

namespace pc::core {

std::uint32_t placeInImage(const void* address) {
  Dl_info info{};
  const auto raw = reinterpret_cast<std::uintptr_t>(address);
  if (dladdr(address, &info) != 0 && info.dli_fbase != nullptr) {
    return static_cast<std::uint32_t>(raw - reinterpret_cast<std::uintptr_t>(info.dli_fbase));
  }
  return static_cast<std::uint32_t>(raw);
}

}  // namespace pc::core
