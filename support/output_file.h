// output_file.h - a file that appears whole or not at all.
//
// create() opens a temporary file beside the target (same directory, so the
// final rename cannot cross file systems); the writer fills it through
// descriptor(); commit() renames it onto the target. Until then, and after
// any failure, nothing exists under the target's name, and discard() (also
// run by the destructor) removes the temporary file. A target that is a
// directory or not a regular file (a device, a pipe) is refused up front:
// renaming over /dev/null would replace the device.
//
// With Replace::kNever an existing file is never touched: create() refuses a
// target that exists, and commit() one that has appeared meanwhile (the file
// is put in place only where no other is, in one step); targetExists() then
// tells the caller to pick another name.
//
//   support::OutputFile file;
//   if (!file.create("out.gif")) { report file.error(); }
//   ... write to file.descriptor() ...
//   if (!file.commit()) { report file.error(); }
#pragma once

#include <string>

namespace support {

enum class Replace { kAllowed, kNever };

class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  bool create(const std::string& path, Replace replace = Replace::kAllowed);
  // The open temporary file, owned here until releaseDescriptor().
  int descriptor() const { return descriptor_; }
  // The writer's library has taken the descriptor over and will close it.
  void releaseDescriptor() { descriptor_ = -1; }
  // Closes the descriptor if still owned and renames; false with error() on failure.
  bool commit();
  void discard();

  const std::string& path() const { return path_; }
  // The temporary file beside the target, for a writer's library that opens
  // files by name; empty when there is none.
  const std::string& temporaryPath() const { return temporary_; }
  // "cannot write PATH: reason"
  const std::string& error() const { return error_; }
  void fail(const std::string& reason);
  // The last create() or commit() with Replace::kNever failed because a file
  // of that name exists.
  bool targetExists() const { return targetExists_; }

 private:
  bool putInPlace();

  std::string path_;
  std::string target_;     // path_ with a symbolic link resolved, so the link is written through
  std::string temporary_;  // empty when there is none
  int descriptor_ = -1;
  std::string error_;
  Replace replace_ = Replace::kAllowed;
  bool targetExists_ = false;
};

}  // namespace support
