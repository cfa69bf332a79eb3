// Reading a small file whole, with the POSIX calls: no stream, and no
// locale set up for one, in a process that lives for one request.
#pragma once

#include <string>

struct FileRead {
  enum class Outcome {
    Read,        // bytes holds the whole file
    Missing,     // no such file (or a part of its path is no folder)
    NotRegular,  // a folder, a FIFO, a device: never read
    CannotOpen,  // any other reason it cannot be opened
    CannotRead,  // opened, but a read failed
  };
  Outcome outcome = Outcome::CannotOpen;
  std::string bytes;
};

// Opens `path` without blocking (a FIFO never holds the process up) and
// reads it whole when it is a regular file.
FileRead ReadRegularFile(const std::string& path);
