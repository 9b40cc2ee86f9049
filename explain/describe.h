// describe.h - a step in plain English: its title, paragraphs and tables,
// from the numbers its routines computed (explain.h). Reals are written with
// ten significant digits, enough to follow every sum by hand, and wherever a
// value is cut or rounded to a whole number, with as many more as it takes to
// show which whole number it gives.
#pragma once

#include <string>

#include "explain/explain.h"

namespace explain {

// Fills step.title, step.text and step.tables from step.detail.
void describe(Step& step, const Explanation& explanation);

// A real as the descriptions write it: ten significant digits, no trailing
// zeros, "-0" as "0".
std::string real(double value);

}  // namespace explain
