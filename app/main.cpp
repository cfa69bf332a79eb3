// Program start: one CGI request per process.
#include "app/cgi_application.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The web server has the whole answer once standard output is closed; what
// closing the database may still do (a checkpoint) no longer holds up the
// visitor.
void CloseStandardOutput() {
  std::fflush(stdout);
  int null_fd = open("/dev/null", O_WRONLY);
  if (null_fd >= 0) {
    dup2(null_fd, STDOUT_FILENO);
    close(null_fd);
  }
}

// Everything the request needed is done and written: freeing the module,
// the database connection's schema and statements, and the rest would be
// work for nothing (about a twentieth of a page's instructions), and the
// system releases the file locks and the memory alike.
[[noreturn]] void EndProcess() { _exit(0); }

}  // namespace

int main() {
  RunCgiRequest(TWebRequest::ProcessEnvironment, stdin, stdout, stderr, CloseStandardOutput, EndProcess);
  return 0;
}
