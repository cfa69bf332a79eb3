#include "app/program_start.h"

#include "db/connection.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The web server has the whole answer once standard output is closed; what
// closing the database may still do (a checkpoint, queued hits) no longer
// holds up the visitor.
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

int Usage(const char* program) {
  std::fprintf(stderr,
               "usage: %s                      (as CGI, or under a FastCGI process manager)\n"
               "       %s --fastcgi ADDRESS    (FastCGI on a Unix socket's path, on :PORT of 127.0.0.1,\n"
               "                                or on HOST:PORT: 0.0.0.0:PORT for every address)\n",
               program, program);
  return 2;
}

}  // namespace

int RunProgram(int argc, char** argv, const char* program, const RequestRunner& run) {
  if (argc == 3 && std::strcmp(argv[1], "--fastcgi") == 0 && argv[2][0] != '\0')
    return ServeFastCgi(argv[2], program, run);
  if (argc > 1) return Usage(program);
  if (StartedAsFastCgi()) return ServeFastCgi("", program, run);
  db::Connection connection;
  run(TWebRequest::ProcessEnvironment, stdin, stdout, stderr, connection, CloseStandardOutput, EndProcess);
  return 0;
}
