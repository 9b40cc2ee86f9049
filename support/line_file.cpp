/*
 * Writes text straight to a file descriptor, with no buffer of its own. The first error is kept
 * and makes later writes fail at once, until create() clears it. Emptying an existing file waits
 * for the first write, and abandon() relies on that to decide whether a new file can be removed.
 */
#include "support/line_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "support/system_files.h"

namespace support {

bool LineFile::create(const std::string& path) {
  close();
  path_ = path;
  error_.clear();
  emptied_ = false;
  descriptor_ = system_files::openForWriting(path, true);
  made_ = descriptor_ >= 0;
  if (!made_ && errno == EEXIST) descriptor_ = system_files::openForWriting(path, false);
  if (descriptor_ < 0) return fail(errno);
  return true;
}

bool LineFile::write(std::string_view line) {
  if (descriptor_ < 0 || failed()) return false;
  if (!emptied_) {
    struct stat status {};
    // Only a regular file is truncated; a pipe or terminal skips this.
    if (::fstat(descriptor_, &status) == 0 && S_ISREG(status.st_mode) && ::ftruncate(descriptor_, 0) != 0) {
      return fail(errno);
    }
    emptied_ = true;
  }
  while (!line.empty()) {
    const ssize_t written = ::write(descriptor_, line.data(), line.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return fail(written < 0 ? errno : ENOSPC);
    // A write may take only part of the line; the loop sends the rest.
    line.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

bool LineFile::close() {
  if (descriptor_ < 0) return !failed();
  const int descriptor = descriptor_;
  descriptor_ = -1;
  const bool synced = system_files::syncToDisk(descriptor);
  // Saved before ::close, which may overwrite errno.
  const int syncError = errno;
  const bool closed = ::close(descriptor) == 0;
  if (!failed() && !synced) return fail(syncError);
  if (!failed() && !closed) return fail(errno);
  return !failed();
}

void LineFile::abandon() {
  if (descriptor_ < 0) return;
  ::close(descriptor_);
  descriptor_ = -1;
  if (made_ && !emptied_) ::unlink(path_.c_str());
}

bool LineFile::fail(int number) {
  if (!failed()) error_ = "cannot write " + path_ + ": " + std::strerror(number);
  return false;
}

}  // namespace support
