// system_files.h - the few file calls whose spelling differs between POSIX
// and Windows, for OutputFile and LineFile; the build takes one of
// system_files_posix.cpp and system_files_windows.cpp.
//
// Descriptors are the C library's, opened for binary writing (no line-end
// translation) and not inherited by programs the process starts. A call that
// fails returns false or -1 with errno set, EEXIST meaning a file of that
// name is there.
#pragma once

#include <cstddef>
#include <string>

namespace support::system_files {

enum class Kind { kMissing, kRegular, kDirectory, kOther };

// Where the file's own name starts in `path`: after the last '/' on POSIX,
// after the last '/', '\\' or drive's ':' on Windows; 0 for a bare name.
std::size_t nameStart(const std::string& path);

// What is at `path`, following symbolic links (kMissing when nothing is).
Kind kind(const std::string& path);

// The file a symbolic link at `path` leads to, or `path` itself where it is
// no link (always on Windows, whose rename replaces a link's target anyway).
bool resolveLink(const std::string& path, std::string& resolved);

// A new file named `prefix` and six more characters, open for writing, with
// the permissions a new file of the user's gets; its name in `name`.
int createTemporary(const std::string& prefix, std::string& name);

// `path` opened for writing; with `onlyNew`, made where no file is (EEXIST
// where one is), else opened as it is.
int openForWriting(const std::string& path, bool onlyNew);

// Renames `from` to `to` in one step; without `replace` only where no file
// of that name is (EEXIST where one is, even one that appeared meanwhile).
bool moveOnto(const std::string& from, const std::string& to, bool replace);

// Standard output made to carry bytes as they are written: nothing to do on
// POSIX; on Windows, whose C library turns each LF into CR LF on a stream in
// text mode, binary mode. False with errno set where it cannot be.
bool standardOutputAsBytes();

// A regular file's data on the disk; true for what has nothing to flush (a
// pipe, a terminal, a console).
bool syncToDisk(int descriptor);

}  // namespace support::system_files
