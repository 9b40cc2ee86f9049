// capture.h - one capture: the program runs on the headless machine with the
// command line's keys, and the frames and text screen asked for are written.
//
// Frames count from 0, the first shown in mode 13h. The start key is typed at
// the instruction screen, each scripted key after its frame, and ESC after
// the range's last frame, so the program leaves graphics mode and ends as
// usual. Outputs are checked before the run (the PNG directory is created if
// missing) so a bad path costs no run; each file appears whole or not at all.
//
// The exit status is the program's own exit code, or 1 when an output could
// not be written, the run stalled or was interrupted, or no frame of the
// range was shown while PNGs or a GIF were asked for.
//
//   capture::Parsed parsed = capture::parseArguments(words);
//   int status = capture::run(parsed.arguments, std::cerr);
#pragma once

#include <ostream>
#include <string>

#include "hosts/headless/headless.h"
#include "tools/capture/arguments.h"

namespace capture {

// The headless machine's options for these arguments, without onFrame.
headless::Options headlessOptions(const Arguments& arguments);

// DIRECTORY/frame-NNNNNN.png, the frame number in six digits.
std::string pngFramePath(const std::string& directory, int frame);

// Creates the directory if missing and proves a file can be made in it.
bool preparePngDirectory(const std::string& directory, std::string& error);

// Runs the capture; messages go to `errors`, one line each, naming the file.
int run(const Arguments& arguments, std::ostream& errors);

// Async-signal-safe: the program ends at its next console call and the
// capture keeps no GIF or text file.
void interrupt();
// Whether interrupt() has been called.
bool interrupted();

}  // namespace capture
