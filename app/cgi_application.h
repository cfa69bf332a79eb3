// One CGI request from start to end: the request read from `env` and `in`,
// the module created and dispatched, the response written to `out`. Every
// failure is answered (the error response or the fallback error response)
// and leaves one line on `log`, the web server's error log.
#pragma once

#include "app/cgi_request.h"

#include <cstdio>

// `after_send`, when given, runs once the response is written and before the
// module (and its database connection) is closed.
void RunCgiRequest(const TWebRequest::Environment& env, std::FILE* in, std::FILE* out, std::FILE* log,
                   void (*after_send)() = nullptr);
