// The place of a code address in its loaded image (see code_place.h): a
// module's handle is the address it is loaded at, so the place is the
// address's distance from its module's handle, the executable's or a DLL's.
#include "pc/code_place.h"

#include <windows.h>

namespace pc::core {

std::uint32_t placeInImage(const void* address) {
  const auto raw = reinterpret_cast<std::uintptr_t>(address);
  HMODULE module = nullptr;
  if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         static_cast<LPCWSTR>(address), &module) != 0 &&
      module != nullptr) {
    return static_cast<std::uint32_t>(raw - reinterpret_cast<std::uintptr_t>(module));
  }
  return static_cast<std::uint32_t>(raw);
}

}  // namespace pc::core
