// One request from start to end: the request read from `env` and `in`,
// the module created and dispatched, the response written to `out`. Every
// failure is answered (the error response or the fallback error response)
// and leaves one line on `log`, the web server's error log.
#pragma once

#include "web/cgi_request.h"

#include <cstdio>
#include <functional>

namespace db {
class Connection;
}

// Serves the request on `connection`, which the module opens when it is
// closed (a CGI process's one request, a long-running process's first one
// or the first after a failure) and leaves open. `after_send`, when given,
// runs once the response is written; then the connection does what it
// leaves until the answer is out. `end_process`, when given, runs after
// that, before the module is freed: a process that ends there has nothing
// left to free.
//
// Gives false when a database failure ended the request: the connection
// may be broken, and a long-running process closes it so that the next
// request opens it afresh.
bool RunCgiRequest(const TWebRequest::Environment& env, std::FILE* in, std::FILE* out, std::FILE* log,
                   db::Connection& connection, const std::function<void()>& after_send = {},
                   void (*end_process)() = nullptr);

// The same on a connection of the request's own, closed at its end.
void RunCgiRequest(const TWebRequest::Environment& env, std::FILE* in, std::FILE* out, std::FILE* log);
