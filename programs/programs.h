// programs.h - the system's programs by name: the one list that the hosts,
// the tools and the tests choose a program from.
//
//   const pc::Program* program = programs::find("flat_demo");  // nullptr for a name not listed
//   for (const pc::Program* program : programs::kAll) ...       // in the list's order
//   programs::names()                                           // "distance_demo or flat_demo"
//
// Uses the two programs; used by hosts, tools and tests.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "distance_demo/distance_demo.h"
#include "flat_demo/flat_demo.h"
#include "pc/run.h"

namespace programs {

inline constexpr std::array<const pc::Program*, 2> kAll{&distance_demo::program, &flat_demo::program};

// The program of that name; nullptr when none has it.
const pc::Program* find(std::string_view name);

// Every name, for messages: "distance_demo or flat_demo".
std::string names();

}  // namespace programs
