/*
 * Keeps the unfinished output under a temporary name and moves it to the target only on success.
 * create() sets the descriptor and temporary name, the writer fills the file, and commit() closes
 * and renames it. Both members double as state: -1 or an empty name means nothing is left to clean
 * up, so discard() may run repeatedly.
 */
#include "support/output_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "support/system_files.h"

namespace support {

namespace files = system_files;

OutputFile::~OutputFile() { discard(); }

void OutputFile::fail(const std::string& reason) {
  // The first reason stays, so a failed commit() cannot hide an earlier write error.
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

  if (!files::resolveLink(path, target_)) {
    fail(std::strerror(errno));
    return false;
  }
  if (const files::Kind kind = files::kind(target_); kind != files::Kind::kMissing) {
    if (replace == Replace::kNever) {
      targetExists_ = true;
      fail("it exists");
      return false;
    }
    if (kind == files::Kind::kDirectory) {
      fail("it is a directory");
      return false;
    }
    if (kind != files::Kind::kRegular) {
      fail("not a regular file");
      return false;
    }
  }

  // For "out/a.gif" the directory is "out/" and the temporary prefix "out/.a.gif.".
  const std::size_t start = files::nameStart(target_);
  const std::string directory = target_.substr(0, start);
  const std::string name = target_.substr(start);
  if (name.empty()) {
    fail("no file name");
    return false;
  }
  const int descriptor = files::createTemporary(directory + "." + name + ".", temporary_);
  if (descriptor < 0) {
    temporary_.clear();
    fail(std::strerror(errno));
    return false;
  }
  descriptor_ = descriptor;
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
    // Cleared before the result is checked, so discard() cannot close the same number twice.
    descriptor_ = -1;
    if (closed != 0) {
      fail(std::strerror(errno));
      discard();
      return false;
    }
  }
  if (!putInPlace()) {
    // Read errno before discard(), whose calls may change it.
    targetExists_ = errno == EEXIST;
    fail(std::strerror(errno));
    discard();
    return false;
  }
  // The name has moved; forgetting it keeps discard() from unlinking that path later.
  temporary_.clear();
  return true;
}

bool OutputFile::putInPlace() { return files::moveOnto(temporary_, target_, replace_ == Replace::kAllowed); }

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
