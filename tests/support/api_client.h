// Calls to a site's korvan-api as a web server passes them on (CGI, or
// FastCGI for a FastCGI site), with the answer split into status, headers
// and JSON. Every answer is also appended to the file that
// KORVAN_API_RESPONSES names, one JSON line each, so that the test command
// can check each one against docs/openapi.yaml.
#pragma once

#include "tests/support/cgi_site.h"

#include <nlohmann/json.hpp>

#include <map>
#include <string>

namespace korvan_test {

struct ApiResult {
  int status = -1;
  std::map<std::string, std::string> headers;  // by name as written, Status left out
  std::string body;
  nlohmann::ordered_json json;  // the body parsed; null when it is not JSON
  CgiResult run;                // the whole run: bytes, standard error, exit
  std::string Header(const std::string& name) const;
};

struct ApiCallSpec {
  std::string path;
  std::string query;
  std::string key;                    // sent as "Authorization: Bearer KEY" unless empty
  std::string method = "GET";
  std::map<std::string, std::string> env;  // more variables (another Authorization, ...)
  std::string body = "";                   // posted content (CONTENT_LENGTH its size unless env sets it)
  bool hold_input_open = false;            // as CgiCall's
  std::optional<std::chrono::milliseconds> killed_after;  // as CgiCall's
};

ApiResult CallApi(const Site& site, const ApiCallSpec& call);

// A new key for the client (id or name) from korvan-db; fails the test and
// gives "" when korvan-db does not give one.
std::string IssueApiKey(const Site& site, const std::string& client);

}  // namespace korvan_test
