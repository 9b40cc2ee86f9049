// libFuzzer entry: the input is a key-script file (replay/key_script.h), read
// for any program and for each of ours, as a file and as text.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/input_checks.h"
#include "programs/programs.h"
#include "replay/key_script.h"

namespace {

// One file in memory, rewritten for every input, read by its path.
struct ScriptFile {
  int descriptor = memfd_create("fuzz.keys", 0);
  std::string path = "/proc/self/fd/" + std::to_string(descriptor);

  void write(const std::uint8_t* data, std::size_t size) const {
    if (descriptor < 0 || ftruncate(descriptor, 0) != 0 ||
        pwrite(descriptor, data, size, 0) != static_cast<ssize_t>(size)) {
      fuzzing::violated("cannot write the script's file");
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const replay::ScriptRead any = fuzzing::checkedScript(text, "fuzz.keys", "");
  // Named, a program takes the scripts of its own that any program takes, and no others.
  for (const pc::Program* program : programs::kAll) {
    const replay::ScriptRead named = fuzzing::checkedScript(text, "fuzz.keys", program->name);
    const bool its = any.ok && any.script.program == program->name;
    if (named.ok != its) {
      fuzzing::violated(std::string(program->name) + (named.ok ? " takes " : " refuses ") + "a script that any " +
                        (any.ok ? "program takes, of " + any.script.program : "program refuses: " + any.error));
    }
    if (named.ok && !fuzzing::sameScript(named.script, any.script)) {
      fuzzing::violated(std::string(program->name) + " reads another script than any program does");
    }
  }
  // The file reads as its text does, its path naming it.
  static const ScriptFile file;
  file.write(data, size);
  const replay::ScriptRead fromFile = replay::readKeyScript(file.path, "");
  const replay::ScriptRead fromText = replay::parseKeyScript(text, file.path, "");
  if (fromFile.ok != fromText.ok || fromFile.error != fromText.error ||
      (fromFile.ok && !fuzzing::sameScript(fromFile.script, fromText.script))) {
    fuzzing::violated("the file reads otherwise than its text: '" + fromFile.error + "', '" + fromText.error + "'");
  }
  return 0;
}
