// text_writer.h - the text screen as a UTF-8 file.
//
// 25 lines, one a row, code page 437 turned into UTF-8 and trailing spaces
// trimmed (headless::textLines), each ending in a newline.
#pragma once

#include <string>

#include "platform/adapter.h"
#include "platform/files/output_file.h"

namespace capture {

std::string textScreenFile(const platform::TextScreen& screen);

// Fills the created file and commits it; false with file.error() on failure.
bool writeTextScreen(platform::OutputFile& file, const platform::TextScreen& screen);

}  // namespace capture
