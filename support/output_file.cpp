#include "support/output_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace support {
namespace {

mode_t currentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

}  // namespace

OutputFile::~OutputFile() { discard(); }

void OutputFile::fail(const std::string& reason) {
  if (error_.empty()) {
    error_ = "cannot write " + path_ + ": " + reason;
  }
}

bool OutputFile::create(const std::string& path, Replace replace) {
  discard();
  path_ = path;
  target_ = path;
  error_.clear();
  replace_ = replace;
  targetExists_ = false;

  struct stat status {};
  if (::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr) {
      fail(std::strerror(errno));
      return false;
    }
    target_ = resolved;
  }
  if (::stat(target_.c_str(), &status) == 0) {
    if (replace == Replace::kNever) {
      targetExists_ = true;
      fail("it exists");
      return false;
    }
    if (S_ISDIR(status.st_mode)) {
      fail("it is a directory");
      return false;
    }
    if (!S_ISREG(status.st_mode)) {
      fail("not a regular file");
      return false;
    }
  }

  const std::size_t slash = target_.rfind('/');
  const std::string directory = slash == std::string::npos ? std::string() : target_.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target_ : target_.substr(slash + 1);
  if (name.empty()) {
    fail("no file name");
    return false;
  }
  std::string pattern = directory + "." + name + ".XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  const int descriptor = ::mkstemp(buffer.data());
  if (descriptor < 0) {
    fail(std::strerror(errno));
    return false;
  }
  temporary_ = buffer.data();
  descriptor_ = descriptor;
  // mkstemp makes the file private; the result should get the usual permissions.
  ::fchmod(descriptor_, 0666 & ~currentUmask());
  return true;
}

bool OutputFile::commit() {
  if (temporary_.empty()) {
    fail("nothing was written");
    return false;
  }
  if (!error_.empty()) {
    discard();
    return false;
  }
  if (descriptor_ >= 0) {
    const int closed = ::close(descriptor_);
    descriptor_ = -1;
    if (closed != 0) {
      fail(std::strerror(errno));
      discard();
      return false;
    }
  }
  if (!putInPlace()) {
    targetExists_ = errno == EEXIST;
    fail(std::strerror(errno));
    discard();
    return false;
  }
  temporary_.clear();
  return true;
}

bool OutputFile::putInPlace() {
  if (replace_ == Replace::kAllowed) return ::rename(temporary_.c_str(), target_.c_str()) == 0;
  // Only where no file is. A file system that cannot rename so can still
  // make a second name for the file, which fails as well if one is there.
  if (::renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  if (::link(temporary_.c_str(), target_.c_str()) != 0) return false;
  ::unlink(temporary_.c_str());
  return true;
}

void OutputFile::discard() {
  if (descriptor_ >= 0) {
    ::close(descriptor_);
    descriptor_ = -1;
  }
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
    temporary_.clear();
  }
}

}  // namespace support
