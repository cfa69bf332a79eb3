#include "tests/support/api_client.h"

#include "tests/support/test_cluster.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

namespace korvan_test {

namespace {

// Parses the CGI header block of `output` into `result`.
void ReadHead(const CgiResult& run, ApiResult& result) {
  std::string head = run.Head();
  size_t start = 0;
  for (size_t end; (end = head.find("\r\n", start)) != std::string::npos && end > start; start = end + 2) {
    std::string line = head.substr(start, end - start);
    size_t colon = line.find(": ");
    if (colon == std::string::npos) continue;
    std::string name = line.substr(0, colon), value = line.substr(colon + 2);
    if (name == "Status")
      result.status = std::atoi(value.c_str());
    else
      result.headers[name] = value;
  }
}

// One line for the OpenAPI check; written with one write() on a file
// opened for appending, so that the lines of parallel tests stay whole.
void Record(const ApiCallSpec& call, const ApiResult& result) {
  const char* file = std::getenv("KORVAN_API_RESPONSES");
  if (!file || !*file || result.status < 0) return;
  nlohmann::ordered_json line = {{"method", call.method},
                                 {"path", call.path},
                                 {"query", call.query},
                                 {"status", result.status},
                                 {"content_type", result.Header("Content-Type")},
                                 {"headers", result.headers},
                                 {"body", result.body}};
  std::string text = line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
  int fd = open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
    ADD_FAILURE() << "cannot record the API's answer in " << file;
  close(fd);
}

}  // namespace

std::string ApiResult::Header(const std::string& name) const {
  auto found = headers.find(name);
  return found == headers.end() ? "" : found->second;
}

ApiResult CallApi(const Site& site, const ApiCallSpec& call) {
  CgiCall cgi;
  cgi.path_info = call.path;
  cgi.query = call.query;
  cgi.program = "korvan-api";
  cgi.env = call.env;
  cgi.body = call.body;
  cgi.hold_input_open = call.hold_input_open;
  cgi.killed_after = call.killed_after;
  cgi.env["REQUEST_METHOD"] = call.method;
  cgi.env["SCRIPT_NAME"] = "/cgi-bin/korvan-api";
  if (!call.key.empty() && !cgi.env.count("HTTP_AUTHORIZATION")) cgi.env["HTTP_AUTHORIZATION"] = "Bearer " + call.key;
  ApiResult result;
  result.run = site.Run(cgi);
  ReadHead(result.run, result);
  result.body = result.run.Body();
  result.json = nlohmann::ordered_json::parse(result.body, nullptr, false);
  if (result.json.is_discarded()) result.json = nullptr;
  // A call killed on purpose may have no whole answer to hold to the
  // document.
  if (!call.killed_after) Record(call, result);
  return result;
}

std::string IssueApiKey(const Site& site, const std::string& client) {
  // The key is the line of its own that korvan-db writes on standard
  // output; its note on standard error comes in the same output.
  ToolRun run = RunKorvanDb(site.ToolTarget(), "apikey " + ShellQuoted(client));
  std::string key;
  size_t start = 0;
  for (size_t end; key.empty() && (end = run.output.find('\n', start)) != std::string::npos; start = end + 1)
    if (run.output.compare(start, 3, "kv_") == 0) key = run.output.substr(start, end - start);
  if (run.status != 0 || key.empty()) ADD_FAILURE() << "korvan-db apikey " << client << ": " << run.output;
  return key;
}

}  // namespace korvan_test
