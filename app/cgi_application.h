// One CGI request from start to end: the request read from `env` and `in`,
// the module created and dispatched, the response written to `out`. Every
// failure is answered (the error response or the fallback error response)
// and leaves one line on `log`, the web server's error log.
#pragma once

#include "app/cgi_request.h"

#include <cstdio>

// `after_send`, when given, runs once the response is written; then the
// connection does what it leaves until the answer is out. `end_process`,
// when given, runs after that, before the module and its connection are
// closed: a process that ends there has nothing left to free.
void RunCgiRequest(const TWebRequest::Environment& env, std::FILE* in, std::FILE* out, std::FILE* log,
                   void (*after_send)() = nullptr, void (*end_process)() = nullptr);
