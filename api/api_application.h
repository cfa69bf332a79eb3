// One request to the JSON API from start to end: the route found, the
// method and the key checked, the route's answer or a problem answer
// (RFC 9457) written to `out`. Every failure that is not the caller's
// leaves one line on `log`; a key never appears there.
#pragma once

#include "web/cgi_request.h"

#include <cstdio>
#include <functional>

namespace db {
class Connection;
}

// The longest query string that is read; a longer one is answered 414.
inline constexpr size_t kMaxApiQueryLength = 4096;
// The largest body that is read (a batch of estimates): a hundred items
// take a few kilobytes. A longer one is answered 413, unread.
inline constexpr int kMaxApiBodyLength = 64 * 1024;

// As RunCgiRequest: serves the request on `connection` (opened from
// Dev2.udl when closed), runs `after_send` once the answer is out, then
// lets the connection finish its work, then `end_process` when given.
// Gives false when a database failure may have broken the connection.
bool RunApiRequest(const TWebRequest::Environment& env, std::FILE* in, std::FILE* out, std::FILE* log,
                   db::Connection& connection, const std::function<void()>& after_send,
                   void (*end_process)());
