// The executable's image start on Windows: the handle of the process's own
// module is the address it is loaded at (see image_start.h).
#include "tests/image_start.h"

#include <windows.h>

namespace testing_support {

std::uintptr_t imageStart() { return reinterpret_cast<std::uintptr_t>(GetModuleHandleW(nullptr)); }

}  // namespace testing_support
