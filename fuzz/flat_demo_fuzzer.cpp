// libFuzzer entry: the flat demo under a key stream made of the input (tests/run_checks/key_stream.h).
#include <cstddef>
#include <cstdint>

#include "tests/run_checks/key_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::checkedRun(reliability::Demo::flat, data, size);
  return 0;
}
