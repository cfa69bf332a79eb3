/*
 * Finds the executable's directory on the first call and keeps it; "./" stands in when the link
 * cannot be read.
 */
#include "base/executable_dir.h"

#include <climits>
#include <unistd.h>

const std::string& ExecutableDir() {
  static const std::string dir = [] {
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return std::string("./");
    std::string exe(path, static_cast<size_t>(n));
    return exe.substr(0, exe.rfind('/') + 1);
  }();
  return dir;
}
