// The file calls on POSIX systems (see system_files.h).
#include "support/system_files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

namespace support::system_files {

namespace {

mode_t currentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

}  // namespace

std::size_t nameStart(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? 0 : slash + 1;
}

Kind kind(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return Kind::kMissing;
  if (S_ISDIR(status.st_mode)) return Kind::kDirectory;
  return S_ISREG(status.st_mode) ? Kind::kRegular : Kind::kOther;
}

bool resolveLink(const std::string& path, std::string& resolved) {
  resolved = path;
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return true;
  char target[PATH_MAX];
  if (::realpath(path.c_str(), target) == nullptr) return false;
  resolved = target;
  return true;
}

int createTemporary(const std::string& prefix, std::string& name) {
  std::string pattern = prefix + "XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  const int descriptor = ::mkstemp(buffer.data());
  if (descriptor < 0) return -1;
  name = buffer.data();
  ::fcntl(descriptor, F_SETFD, FD_CLOEXEC);
  // mkstemp makes the file private; the result should get the usual permissions.
  ::fchmod(descriptor, 0666 & ~currentUmask());
  return descriptor;
}

int openForWriting(const std::string& path, bool onlyNew) {
  return ::open(path.c_str(), O_WRONLY | O_CLOEXEC | (onlyNew ? O_CREAT | O_EXCL : 0), 0644);
}

bool moveOnto(const std::string& from, const std::string& to, bool replace) {
  if (replace) return ::rename(from.c_str(), to.c_str()) == 0;
  // Only where no file is. A file system that cannot rename so can still
  // make a second name for the file, which fails as well if one is there.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  ::unlink(from.c_str());
  return true;
}

bool standardOutputAsBytes() { return true; }

bool syncToDisk(int descriptor) {
  // EINVAL: a pipe or a terminal, which have nothing to sync.
  return ::fsync(descriptor) == 0 || errno == EINVAL;
}

}  // namespace support::system_files
