// text_writer.h - text files: the text screen as UTF-8, and any text whole.
//
// The text screen: 25 lines, one a row, code page 437 turned into UTF-8 and trailing spaces
// trimmed (headless::textLines), each ending in a newline.
#pragma once

#include <string>
#include <string_view>

#include "pc/adapter.h"
#include "support/output_file.h"

namespace capture {

std::string textScreenFile(const pc::TextScreen& screen);

// Fills the created file and commits it; false with file.error() on failure.
bool writeTextScreen(support::OutputFile& file, const pc::TextScreen& screen);

// Fills the created file with the text and commits it; false with
// file.error() on failure.
bool writeText(support::OutputFile& file, std::string_view text);

}  // namespace capture
