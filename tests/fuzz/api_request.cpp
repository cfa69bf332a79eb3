// A whole request to the JSON API in one process: the input sets the
// request, RunApiRequest answers it from the site of
// support/fixture_database.h, and the answer must keep the API's shape
// whatever the request held.
//
// The input is four NUL-terminated values and the body:
//   PATH_INFO \0 QUERY_STRING \0 REQUEST_METHOD \0 HTTP_AUTHORIZATION \0 body
// Missing values are empty; an empty REQUEST_METHOD stands for GET (a web
// server always sets one), and a body comes with its CONTENT_LENGTH.
//
// The answer:
// - begins with "Status: NNN Reason" of one of the API's statuses, never
//   500: on the fixture every request is either good or the caller's
//   mistake;
// - has a header block of the API's own header lines only, each once and
//   ended by CR LF, none cut by a stray CR or LF: the content type of a
//   JSON answer (200) or of a problem, Cache-Control: no-store, a
//   Content-Length that equals the size of the body, WWW-Authenticate on
//   every 401 and Allow on every 405 (POST for /v1/estimates, GET and HEAD
//   for every other path);
// - has as body one compact JSON object and a line feed; a problem's
//   members are type, title (the reason), status (the header's), detail
//   (not on 500) and parameter (on 400 only, naming a parameter, or on
//   the batch the member its body gives twice, of whatever name);
// - comes from the first check the request fails, in the documented order:
//   unknown path 404, method 405, query length 414, body length 413 (on
//   /v1/estimates), key 401; so no answer passes the key check without a
//   key in use; and a batch whose body holds a NUL byte is 400, never
//   valued;
// - for HEAD, is the GET answer's header block without a body;
// - for an estimate, each period of a history and each estimate of a
//   batch, holds the ranges the key's client shows, no others; a batch's
//   items that are no estimate are problem documents of their own.
// The error log holds only whole lines beginning "korvan: ", control
// characters written out, and neither the log nor the answer ever holds a
// key the request sent only in its Authorization header.
#include "api/api_application.h"
#include "db/connection.h"
#include "tests/fuzz/support/fixture_database.h"
#include "tests/fuzz/fuzz_check.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>

namespace {

using Json = nlohmann::json;

struct Request {
  std::string path, query, method, authorization, body;
};

Request RequestOf(std::string_view input) {
  Request request;
  std::string* fields[] = {&request.path, &request.query, &request.method, &request.authorization};
  size_t start = 0;
  for (std::string* field : fields) {
    size_t end = input.find('\0', start);
    *field = input.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    start = end == std::string_view::npos ? input.size() : end + 1;
  }
  request.body = input.substr(start);
  if (request.method.empty()) request.method = "GET";
  return request;
}

struct Written {
  std::string output, log;
};

// Runs the request, on a connection of its own as a CGI process does.
Written Run(const Request& request) {
  const std::map<std::string, std::string> variables = {
      {"PATH_INFO", request.path},
      {"QUERY_STRING", request.query},
      {"REQUEST_METHOD", request.method},
      {"HTTP_AUTHORIZATION", request.authorization},
      {"CONTENT_LENGTH", request.body.empty() ? "" : std::to_string(request.body.size())},
      {"CONTENT_TYPE", request.body.empty() ? "" : "application/x-www-form-urlencoded"},
      {"SERVER_PROTOCOL", "HTTP/1.1"},
      {"GATEWAY_INTERFACE", "CGI/1.1"},
      {"HTTP_HOST", "localhost:8080"},
      {"SCRIPT_NAME", "/cgi-bin/korvan-api"},
  };
  TWebRequest::Environment env = [&variables](const std::string& name) {
    auto it = variables.find(name);
    return it == variables.end() ? std::string() : it->second;
  };
  std::string body = request.body;
  std::FILE* in = body.empty() ? std::fopen("/dev/null", "r") : fmemopen(body.data(), body.size(), "r");
  char* out_bytes = nullptr;
  char* log_bytes = nullptr;
  size_t out_size = 0, log_size = 0;
  std::FILE* out = open_memstream(&out_bytes, &out_size);
  std::FILE* log = open_memstream(&log_bytes, &log_size);
  FUZZ_CHECK(in && out && log, "cannot open the request's streams");
  {
    db::Connection connection;
    RunApiRequest(env, in, out, log, connection, {}, nullptr);
  }
  std::fclose(in);
  std::fclose(out);
  std::fclose(log);
  Written written{std::string(out_bytes, out_size), std::string(log_bytes, log_size)};
  std::free(out_bytes);
  std::free(log_bytes);
  return written;
}

const std::map<int, std::string> kReasons = {
    {200, "OK"},          {400, "Bad Request"},        {401, "Unauthorized"},
    {404, "Not Found"},   {405, "Method Not Allowed"}, {413, "Content Too Large"}, {414, "URI Too Long"},
    {500, "Internal Server Error"},
};

const std::set<std::string> kRoutes = {"/v1/types",    "/v1/years",         "/v1/makes",      "/v1/models",
                                       "/v1/variants", "/v1/mileage-bands", "/v1/conditions", "/v1/estimate",
                                       "/v1/history",  "/v1/estimates"};
// The one route asked with POST, with its body.
constexpr char kBatchRoute[] = "/v1/estimates";

const std::set<std::string> kParameters = {"type", "year", "make", "model", "vehicle", "mileage", "condition"};

bool Holds(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

struct Answer {
  int status = 0;
  std::string head;  // the header block, with its blank line
  std::map<std::string, std::string> headers;
  std::string body;
};

// The answer split up, its header block checked line by line.
Answer HeadChecked(const std::string& output, const std::string& context) {
  Answer answer;
  FUZZ_CHECK(output.rfind("Status: ", 0) == 0, context);
  const size_t end = output.find("\r\n\r\n");
  FUZZ_CHECK(end != std::string::npos, context);
  answer.head = output.substr(0, end + 4);
  answer.body = output.substr(end + 4);
  for (size_t start = 0; start < end + 2;) {
    const size_t line_end = output.find("\r\n", start);
    const std::string line = output.substr(start, line_end - start);
    start = line_end + 2;
    FUZZ_CHECK(line.find_first_of("\r\n") == std::string::npos, "header line " + fuzz::Shown(line) + "\n" + context);
    const size_t colon = line.find(": ");
    FUZZ_CHECK(colon != std::string::npos && colon > 0, "header line " + fuzz::Shown(line) + "\n" + context);
    const std::string name = line.substr(0, colon);
    FUZZ_CHECK(answer.headers.emplace(name, line.substr(colon + 2)).second, "header twice: " + name + "\n" + context);
  }

  const std::string& status = answer.headers["Status"];
  FUZZ_CHECK(status.size() > 4 && status[3] == ' ', "Status: " + fuzz::Shown(status) + "\n" + context);
  answer.status = std::atoi(status.substr(0, 3).c_str());
  const auto reason = kReasons.find(answer.status);
  FUZZ_CHECK(reason != kReasons.end() && status == std::to_string(answer.status) + " " + reason->second,
             "Status: " + fuzz::Shown(status) + "\n" + context);

  const std::map<std::string, std::string> expected = {
      {"Status", status},
      {"Content-Type", answer.status == 200 ? "application/json; charset=utf-8" : "application/problem+json"},
      {"Cache-Control", "no-store"},
      {"Content-Length", answer.headers.count("Content-Length") ? answer.headers["Content-Length"] : "(none)"},
  };
  for (const auto& [name, value] : answer.headers) {
    auto it = expected.find(name);
    if (it != expected.end()) {
      FUZZ_CHECK(value == it->second, name + ": " + fuzz::Shown(value) + "\n" + context);
    } else if (name == "WWW-Authenticate") {
      FUZZ_CHECK(answer.status == 401 && (value == "Bearer realm=\"korvan-api\"" ||
                                          value == "Bearer realm=\"korvan-api\", error=\"invalid_token\""),
                 name + ": " + fuzz::Shown(value) + "\n" + context);
    } else if (name == "Allow") {
      FUZZ_CHECK(answer.status == 405 && (value == "GET, HEAD" || value == "POST"),
                 name + ": " + fuzz::Shown(value) + "\n" + context);
    } else {
      FUZZ_CHECK(false, "header line of another name: " + name + "\n" + context);
    }
  }
  for (const auto& [name, value] : expected) FUZZ_CHECK(answer.headers.count(name), "no " + name + "\n" + context);
  FUZZ_CHECK(answer.status != 401 || answer.headers.count("WWW-Authenticate"), context);
  FUZZ_CHECK(answer.status != 405 || answer.headers.count("Allow"), context);
  return answer;
}

// Client 1 shows both ranges, client 3 neither: an estimate, each period
// of a history and each estimate of a batch hold those, no others.
void CheckRanges(const Request& request, const Json& json, const std::string& context) {
  const bool both = Holds(request.authorization, fuzz::kAcmeApiKey);
  auto shows_the_clients = [&](const Json& ranges) {
    FUZZ_CHECK(ranges.contains("trade") == both && ranges.contains("retail") == both,
               "the ranges of another client\n" + context);
  };
  if (request.path == "/v1/estimate") {
    shows_the_clients(json);
  } else if (request.path == "/v1/history") {
    FUZZ_CHECK(json.contains("periods") && json["periods"].is_array() && !json["periods"].empty(), context);
    for (const Json& period : json["periods"]) shows_the_clients(period);
  } else if (request.path == kBatchRoute) {
    FUZZ_CHECK(json.contains("items") && json["items"].is_array() && json["items"].size() <= 100, context);
    for (const Json& item : json["items"]) {
      if (item.contains("vehicle"))
        shows_the_clients(item);
      else
        FUZZ_CHECK(item.contains("status") && kReasons.count(item["status"].get<int>()) && item.contains("detail"),
                   "an item neither estimate nor problem\n" + context);
    }
  }
}

// The body of an answer to a request other than HEAD.
void CheckBody(const Request& request, const Answer& answer, const std::string& context) {
  const std::string& length = answer.headers.at("Content-Length");
  FUZZ_CHECK(length == std::to_string(answer.body.size()), "Content-Length " + length + "\n" + context);
  FUZZ_CHECK(!answer.body.empty() && answer.body.find('\n') == answer.body.size() - 1, context);
  const Json json = Json::parse(answer.body, nullptr, false);
  FUZZ_CHECK(!json.is_discarded() && json.is_object(), "the body is no JSON object\n" + context);

  if (answer.status != 200) {
    for (const auto& [name, value] : json.items())
      FUZZ_CHECK(name == "type" || name == "title" || name == "status" || name == "detail" || name == "parameter",
                 "problem member " + name + "\n" + context);
    FUZZ_CHECK(json.contains("type") && json["type"].is_string(), context);
    FUZZ_CHECK(json.contains("title") && json["title"] == kReasons.at(answer.status), context);
    FUZZ_CHECK(json.contains("status") && json["status"].is_number_integer() && json["status"] == answer.status,
               context);
    if (answer.status == 500)
      FUZZ_CHECK(!json.contains("detail"), context);
    else
      FUZZ_CHECK(json.contains("detail") && json["detail"].is_string() && !json["detail"].empty(), context);
    if (json.contains("parameter")) {
      FUZZ_CHECK(answer.status == 400 && json["parameter"].is_string(), context);
      const std::string name = json["parameter"].get<std::string>();
      FUZZ_CHECK(kParameters.count(name) || (request.path == kBatchRoute && !name.empty()),
                 "parameter " + fuzz::Shown(name) + "\n" + context);
    }
  } else {
    CheckRanges(request, json, context);
  }
}

// The first check that the request fails answers it.
void CheckOrder(const Request& request, int status, const std::string& context) {
  const bool in_use = Holds(request.authorization, fuzz::kAcmeApiKey) ||
                      Holds(request.authorization, fuzz::kONeilApiKey);
  int expected = 0;
  if (!kRoutes.count(request.path))
    expected = 404;
  else if (request.path == kBatchRoute ? request.method != "POST"
                                         : request.method != "GET" && request.method != "HEAD")
    expected = 405;
  else if (request.query.size() > kMaxApiQueryLength)
    expected = 414;
  else if (request.path == kBatchRoute && request.body.size() > static_cast<size_t>(kMaxApiBodyLength))
    expected = 413;
  else if (!in_use)
    expected = 401;
  else if (request.path == kBatchRoute && Holds(request.body, std::string_view("\0", 1)))
    expected = 400;
  if (expected)
    FUZZ_CHECK(status == expected, "expected " + std::to_string(expected) + "\n" + context);
  else
    FUZZ_CHECK(status == 200 || status == 400 || status == 401 || status == 404 ||
                   (status == 413 && request.path == kBatchRoute),
               context);
}

// No key that the request sent in its Authorization header alone is
// written anywhere.
void CheckNoKeyGiven(const Request& request, const Written& written, const std::string& context) {
  for (std::string_view key : {fuzz::kAcmeApiKey, fuzz::kONeilApiKey, fuzz::kRevokedApiKey}) {
    if (Holds(request.path, key) || Holds(request.query, key) || Holds(request.method, key) ||
        Holds(request.body, key))
      continue;
    FUZZ_CHECK(!Holds(written.log, key), "a key on the log\n" + context);
    FUZZ_CHECK(!Holds(written.output, key), "a key in the answer\n" + context);
  }
}

Answer Checked(const std::string& input, const Request& request) {
  const Written written = Run(request);
  const std::string context = "input " + fuzz::Shown(input) + "\nmethod " + fuzz::Shown(request.method) +
                              "\noutput " + fuzz::Shown(written.output) + "\nlog " + fuzz::Shown(written.log);
  fuzz::CheckErrorLog(written.log, context);
  CheckNoKeyGiven(request, written, context);
  Answer answer = HeadChecked(written.output, context);
  FUZZ_CHECK(answer.status != 500, "a failure on the fixture\n" + context);
  CheckOrder(request, answer.status, context);
  if (answer.status == 405)
    FUZZ_CHECK(answer.headers["Allow"] == (request.path == kBatchRoute ? "POST" : "GET, HEAD"), context);
  if (request.method == "HEAD")
    FUZZ_CHECK(answer.body.empty(), "a body for HEAD\n" + context);
  else
    CheckBody(request, answer, context);
  return answer;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::MakeFixtureSite();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(fuzz::AsText(data, size));
  Request request = RequestOf(input);
  const Answer answer = Checked(input, request);
  if (request.method == "HEAD") {
    request.method = "GET";
    const Answer get = Checked(input, request);
    FUZZ_CHECK(answer.head == get.head, "HEAD " + fuzz::Shown(answer.head) + "\nGET " + fuzz::Shown(get.head) +
                                            "\ninput " + fuzz::Shown(input));
  }
  return 0;
}
