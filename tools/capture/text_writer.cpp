/*
 * Turns a text screen into one string and puts strings into an output file the caller has already
 * created. Both writers end in writeText, which commits the file once every byte is out.
 */
#include "tools/capture/text_writer.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "hosts/headless/headless.h"

namespace capture {

std::string textScreenFile(const pc::TextScreen& screen) {
  std::string text;
  for (const std::string& line : headless::textLines(screen)) {
    text += line;
    text += '\n';
  }
  return text;
}

bool writeTextScreen(support::OutputFile& file, const pc::TextScreen& screen) {
  return writeText(file, textScreenFile(screen));
}

bool writeText(support::OutputFile& file, std::string_view text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t written = ::write(file.descriptor(), text.data() + done, text.size() - done);
    // A signal came before any byte was written; done is unchanged, so the same bytes are tried
    // again.
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      file.fail(written < 0 ? std::strerror(errno) : "nothing written");
      file.discard();
      return false;
    }
    done += static_cast<std::size_t>(written);
  }
  return file.commit();
}

}  // namespace capture
