// What korvan and korvan-api share at their start: run as CGI, one request
// per process, unless a FastCGI process manager started the program (its
// standard input is a listening socket) or `--fastcgi ADDRESS` asks it to
// listen itself; then one process serves request after request.
#pragma once

#include "app/fastcgi_server.h"

// Serves the process's request or requests with `run` and gives the exit
// status. `program` names the program in its usage and messages.
int RunProgram(int argc, char** argv, const char* program, const RequestRunner& run);
