// Program start. A web server runs the program as CGI, one request per
// process; a FastCGI process manager starts it with a listening socket as
// standard input, and `korvan --fastcgi ADDRESS` listens on ADDRESS itself:
// then one process serves request after request.
#include "app/cgi_application.h"
#include "app/fastcgi_server.h"
#include "db/connection.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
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

int Usage() {
  std::fprintf(stderr, "usage: korvan                      (as CGI, or under a FastCGI process manager)\n"
                       "       korvan --fastcgi ADDRESS    (FastCGI on a Unix socket's path, :PORT or HOST:PORT)\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--fastcgi") == 0 && argv[2][0] != '\0') return ServeFastCgi(argv[2]);
  if (argc > 1) return Usage();
  if (StartedAsFastCgi()) return ServeFastCgi("");
  db::Connection connection;
  RunCgiRequest(TWebRequest::ProcessEnvironment, stdin, stdout, stderr, connection, CloseStandardOutput, EndProcess);
  return 0;
}
