// A whole request in one process: the input sets the request, RunCgiRequest
// answers it from a small database, and the answer must keep its shape
// whatever the request held.
//
// The input is five NUL-terminated values and the body:
//   PATH_INFO \0 QUERY_STRING \0 CONTENT_LENGTH \0 HTTP_HOST \0 SCRIPT_NAME \0 body
// An empty CONTENT_LENGTH stands for the size of the body; missing values
// are empty.
//
// The answer:
// - begins with "Status: " and a header block of the program's own header
//   lines, each ended by CR LF, none cut by a stray CR or LF;
// - has a Content-Length that equals the size of the page, when it has one,
//   and no page without one;
// - never holds text of the request as markup: the seeds and the dictionary
//   carry the marker "zq" behind < " ' &, and the page must never hold it
//   behind a raw one of them (a raw " is the program's own only where an
//   attribute value begins, after "=");
// - leaves on the error log only whole lines beginning "korvan: ", control
//   characters written out.
//
// The site it runs against is that of support/fixture_database.h.
#include "app/cgi_application.h"
#include "tests/fuzz/support/fixture_database.h"
#include "tests/fuzz/fuzz_check.h"

#include <cstdio>
#include <cstdlib>
#include <map>

namespace {

struct Request {
  std::map<std::string, std::string> env;
  std::string body;
};

Request RequestOf(std::string_view input) {
  static const char* const kNames[] = {"PATH_INFO", "QUERY_STRING", "CONTENT_LENGTH", "HTTP_HOST", "SCRIPT_NAME"};
  Request request;
  std::string values[5];
  size_t start = 0;
  for (std::string& value : values) {
    size_t end = input.find('\0', start);
    if (end == std::string_view::npos) {
      start = input.size();
      break;
    }
    value = input.substr(start, end - start);
    start = end + 1;
  }
  request.body = input.substr(start);
  if (values[2].empty()) values[2] = std::to_string(request.body.size());
  for (size_t i = 0; i < 5; ++i) request.env[kNames[i]] = values[i];
  request.env["REQUEST_METHOD"] = request.body.empty() ? "GET" : "POST";
  request.env["SERVER_PROTOCOL"] = "HTTP/1.1";
  request.env["CONTENT_TYPE"] = "application/x-www-form-urlencoded";
  request.env["GATEWAY_INTERFACE"] = "CGI/1.1";
  return request;
}

// Runs the request; gives what it wrote to its output and to its log.
std::pair<std::string, std::string> Run(const Request& request) {
  TWebRequest::Environment env = [&request](const std::string& name) {
    auto it = request.env.find(name);
    return it == request.env.end() ? std::string() : it->second;
  };
  std::string body = request.body;
  std::FILE* in = body.empty() ? std::fopen("/dev/null", "r") : fmemopen(body.data(), body.size(), "r");
  char* out_bytes = nullptr;
  char* log_bytes = nullptr;
  size_t out_size = 0, log_size = 0;
  std::FILE* out = open_memstream(&out_bytes, &out_size);
  std::FILE* log = open_memstream(&log_bytes, &log_size);
  FUZZ_CHECK(in && out && log, "cannot open the request's streams");
  RunCgiRequest(env, in, out, log);
  std::fclose(in);
  std::fclose(out);
  std::fclose(log);
  std::pair<std::string, std::string> written(std::string(out_bytes, out_size), std::string(log_bytes, log_size));
  std::free(out_bytes);
  std::free(log_bytes);
  return written;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

void CheckOutput(const std::string& input, const std::string& output) {
  const std::string context = "input " + fuzz::Shown(input) + "\noutput " + fuzz::Shown(output);
  FUZZ_CHECK(output.rfind("Status: ", 0) == 0, context);
  const size_t end = output.find("\r\n\r\n");
  FUZZ_CHECK(end != std::string::npos, context);
  const std::string head = output.substr(0, end + 2), page = output.substr(end + 4);

  std::string content_length;
  bool has_length = false;
  for (size_t start = 0; start < head.size();) {
    size_t line_end = head.find("\r\n", start);
    std::string line = head.substr(start, line_end - start);
    start = line_end + 2;
    FUZZ_CHECK(line.find_first_of("\r\n") == std::string::npos, context);
    if (line.rfind("Content-Length: ", 0) == 0) {
      FUZZ_CHECK(!has_length, context);
      has_length = true;
      content_length = line.substr(16);
    } else {
      FUZZ_CHECK(line.rfind("Status: 200 ", 0) == 0 || line.rfind("Status: 500 ", 0) == 0 ||
                     line == "Content-Type: text/html; charset=utf-8" || line == "Content:",
                 "header line " + fuzz::Shown(line) + "\n" + context);
    }
  }
  if (has_length)
    FUZZ_CHECK(content_length == std::to_string(page.size()), "Content-Length " + content_length + "\n" + context);
  else
    FUZZ_CHECK(page.empty(), context);

  for (size_t at = 1; at + 1 < page.size(); ++at) {
    if (Lower(page[at]) != 'z' || Lower(page[at + 1]) != 'q') continue;
    const char before = page[at - 1];
    const bool raw = before == '<' || before == '&' || before == '\'' ||
                     (before == '"' && (at < 2 || page[at - 2] != '=')) ||
                     (before == '/' && at >= 2 && page[at - 2] == '<');
    FUZZ_CHECK(!raw, "request text as markup at " + std::to_string(at - 1) + ": " +
                         fuzz::Shown(page.substr(at > 40 ? at - 40 : 0, 80)) + "\n" + context);
  }
}

void CheckLog(const std::string& input, const std::string& log) {
  fuzz::CheckErrorLog(log, "input " + fuzz::Shown(input) + "\nlog " + fuzz::Shown(log));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::MakeFixtureSite();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(fuzz::AsText(data, size));
  const auto [output, log] = Run(RequestOf(input));
  CheckOutput(input, output);
  CheckLog(input, log);
  return 0;
}
