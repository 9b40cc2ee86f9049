// line_file.h - a file written as a run goes, a line at a time: each line
// reaches the file in one write, so whatever the writer has written is there
// however it ends (closed, broken, killed), but for a line cut off mid-write.
//
//   support::LineFile file;
//   if (!file.create("run.keys")) { report file.error(); }
//   file.write("0:SPACE\n");      // false and error() once a write fails; later ones do nothing
//   file.close();                 // flushed to the disk; false and error() when that fails
//
// create() opens the file, making it if there is none; an existing file is
// emptied by the first write, so a run that never starts (no window) leaves
// it as it was, and abandon() takes back a file create() made. A pipe or a
// terminal (/dev/stderr) takes the lines as they come.
#pragma once

#include <string>
#include <string_view>

namespace support {

class LineFile {
 public:
  LineFile() = default;
  LineFile(const LineFile&) = delete;
  LineFile& operator=(const LineFile&) = delete;
  ~LineFile() { close(); }

  bool create(const std::string& path);
  bool write(std::string_view line);
  bool close();
  // Nothing was written and nothing will be: closed, and removed if create() made it.
  void abandon();
  bool failed() const { return !error_.empty(); }
  const std::string& error() const { return error_; }  // "cannot write PATH: reason"

 private:
  bool fail(int number);

  std::string path_;
  int descriptor_ = -1;
  bool made_ = false;     // create() made the file
  bool emptied_ = false;  // the first write has emptied it
  std::string error_;
};

}  // namespace support
