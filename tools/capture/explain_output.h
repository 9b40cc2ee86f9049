// explain_output.h - capture --explain FRAME --out DIR: one frame explained
// (explain/explain.h), as a page to read in any browser and as JSON.
//
//   DIR/index.html        the steps in order: each with its routines, what it
//                         computed in plain English and in tables, and two
//                         pictures; no script, style sheet or picture from
//                         anywhere else is needed to read it
//   DIR/step-NN.png       step NN's picture: the page after the step (the
//                         screen, for the last), each byte the step wrote in
//                         its own colour and every other veiled in grey
//   DIR/step-NN-page.png  the page after step NN as it is: 320 x 200
//                         indexed, the frame's palette
//   DIR/explain.json      the explanation for scripts (explain::toJson)
//
// Nothing is written before the run has shown the frame: a folder that
// cannot be made or written into exits 1, found before the run without
// making anything; a frame the run never shows exits 2. Then the folder is
// made if missing, and each file appears whole or not at all, index.html
// last.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "explain/explain.h"
#include "tools/capture/arguments.h"

namespace capture {

// Runs the explanation the arguments ask for and writes it; the exit status.
int explain(const Arguments& arguments, std::ostream& errors);

// Nothing when the folder exists and can be written into, or could be made;
// else why not, one line naming it. Found without writing anything.
std::optional<std::string> folderProblem(const std::string& directory);

// The step's picture: 320 x 200 0xRRGGBB words, the bytes it wrote in their
// palette colours, every other byte's colour veiled: (c + 2 . 176) / 3 of
// each component, light grey, which no colour of a ramp equals.
std::vector<std::uint32_t> stepPicture(const explain::Step& step, const pc::Dac& dac);

// "step-03.png", "step-03-page.png" for the third step (counting from 1).
std::string stepPictureName(int step);
std::string stepPageName(int step);

// The page, its pictures named as above.
std::string explanationPage(const explain::Explanation& explanation);

}  // namespace capture
