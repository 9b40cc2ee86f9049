// The system's programs by name (see programs.h).
#include "programs/programs.h"

namespace programs {

const pc::Program* find(std::string_view name) {
  for (const pc::Program* program : kAll) {
    if (name == program->name) return program;
  }
  return nullptr;
}

std::string names() {
  std::string text;
  for (std::size_t i = 0; i < kAll.size(); ++i) {
    if (i > 0) text += i + 1 == kAll.size() ? " or " : ", ";
    text += kAll[i]->name;
  }
  return text;
}

}  // namespace programs
