// The file calls on Windows (see system_files.h). Names are passed as they
// come, in the process's code page (UTF-8 where the manifest asks for it),
// to the narrow calls, so a name from the command line means the same file.
#include "support/system_files.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>

namespace support::system_files {

namespace {

// Translates a Win32 error into errno, which OutputFile passes to strerror and compares with
// EEXIST; codes without a case become EIO.
int errnoOf(DWORD error) {
  switch (error) {
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
      return EEXIST;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    default:
      return EIO;
  }
}

}  // namespace

std::size_t nameStart(const std::string& path) {
  // The drive's colon counts too: "C:a.gif" gives 2, so a temporary file stays on the same drive.
  const std::size_t separator = path.find_last_of("/\\:");
  return separator == std::string::npos ? 0 : separator + 1;
}

Kind kind(const std::string& path) {
  struct _stat64 status {};
  if (::_stat64(path.c_str(), &status) != 0) return Kind::kMissing;
  if ((status.st_mode & _S_IFMT) == _S_IFDIR) return Kind::kDirectory;
  return (status.st_mode & _S_IFMT) == _S_IFREG ? Kind::kRegular : Kind::kOther;
}

bool resolveLink(const std::string& path, std::string& resolved) {
  resolved = path;
  return true;
}

int createTemporary(const std::string& prefix, std::string& name) {
  // Kept across calls, so two calls within one clock tick still start from different values.
  static unsigned counter = 0;
  const unsigned seed = static_cast<unsigned>(GetCurrentProcessId()) * 2654435761u ^ GetTickCount();
  constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned value = seed + 7919u * ++counter;
    std::string candidate = prefix;
    // Six base-62 digits, lowest first: a value of 63 gives "bbaaaa".
    for (int i = 0; i < 6; ++i, value /= 62) candidate += kLetters[value % 62];
    // _O_EXCL makes the check and the creation one step, so a file already there is never opened.
    const int descriptor = ::_open(candidate.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                                   _S_IREAD | _S_IWRITE);
    if (descriptor >= 0) {
      name = candidate;
      return descriptor;
    }
    // Only a name clash is worth another try; other errors go to the caller with errno as _open
    // set it.
    if (errno != EEXIST) return -1;
  }
  // After 100 clashes errno is still EEXIST from the last try.
  return -1;
}

int openForWriting(const std::string& path, bool onlyNew) {
  // Without _O_TRUNC an existing file keeps its contents; without onlyNew a missing one is an
  // error.
  return ::_open(path.c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT | (onlyNew ? _O_CREAT | _O_EXCL : 0),
                 _S_IREAD | _S_IWRITE);
}

bool moveOnto(const std::string& from, const std::string& to, bool replace) {
  // Without MOVEFILE_REPLACE_EXISTING the rename fails where a file is: the
  // check and the rename are one step.
  if (MoveFileExA(from.c_str(), to.c_str(), replace ? MOVEFILE_REPLACE_EXISTING : 0) != 0) return true;
  // GetLastError is read at once, before another system call can replace it.
  errno = errnoOf(GetLastError());
  return false;
}

bool standardOutputAsBytes() {
  // Text already buffered must leave under the old mode, or its line ends would change with the
  // switch.
  std::fflush(stdout);
  return _setmode(_fileno(stdout), _O_BINARY) != -1;
}

bool syncToDisk(int descriptor) {
  const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(descriptor));
  if (handle == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return false;
  }
  // Flushing a pipe could block until its reader has taken the data, so only disk files go on.
  if (GetFileType(handle) != FILE_TYPE_DISK) return true;
  if (FlushFileBuffers(handle) != 0) return true;
  errno = errnoOf(GetLastError());
  return false;
}

}  // namespace support::system_files
