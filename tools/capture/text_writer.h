// text_writer.h - the text screen as a UTF-8 file.
//
// 25 lines, one a row, code page 437 turned into UTF-8 and trailing spaces
// trimmed (headless::textLines), each ending in a newline.
#pragma once

#include <string>

#include "pc/adapter.h"
#include "support/output_file.h"

namespace capture {

std::string textScreenFile(const pc::TextScreen& screen);

// Fills the created file and commits it; false with file.error() on failure.
bool writeTextScreen(support::OutputFile& file, const pc::TextScreen& screen);

}  // namespace capture
