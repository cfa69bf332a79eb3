/*
 * Reads a whole regular file into memory, reporting a failed open, check or read as an outcome.
 */
#include "base/file_read.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

FileRead ReadRegularFile(const std::string& path) {
  FileRead result;
  // Without O_NONBLOCK, opening a FIFO that has no writer would wait here, before the type check
  // could refuse it.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    result.outcome = errno == ENOENT || errno == ENOTDIR ? FileRead::Outcome::Missing : FileRead::Outcome::CannotOpen;
    return result;
  }
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    result.outcome = FileRead::Outcome::NotRegular;
    return result;
  }
  // The size only saves reallocations; the loop reads until the end, even if the file has grown.
  result.bytes.reserve(static_cast<size_t>(info.st_size));
  char chunk[65536];
  for (;;) {
    ssize_t got = read(fd, chunk, sizeof chunk);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      close(fd);
      // Bytes read before the failure are dropped.
      result.bytes.clear();
      result.outcome = FileRead::Outcome::CannotRead;
      return result;
    }
    result.bytes.append(chunk, static_cast<size_t>(got));
  }
  close(fd);
  result.outcome = FileRead::Outcome::Read;
  return result;
}
