// korvan's start: the wizard's pages, as CGI or under FastCGI.
#include "app/cgi_application.h"
#include "app/program_start.h"

int main(int argc, char** argv) {
  return RunProgram(argc, argv, "korvan",
                    [](const TWebRequest::Environment& env, std::FILE* in, std::FILE* out, std::FILE* log,
                       db::Connection& connection, const std::function<void()>& after_send,
                       void (*end_process)()) {
                      // The result matters to a long-running process, where Serve closes the
                      // connection on false; for a single CGI request RunProgram ignores it.
                      return RunCgiRequest(env, in, out, log, connection, after_send, end_process);
                    });
}
