#include "web/cgi_request.h"

#include "base/text.h"

#include <cstdlib>

namespace {

// A variable that gives empty text under an "HTTP_" name is read again
// without the prefix: HTTP_CONTENT_LENGTH finds CONTENT_LENGTH.
std::string Lookup(const TWebRequest::Environment& env, const std::string& name) {
  std::string value = env(name);
  if (value.empty() && name.rfind("HTTP_", 0) == 0) value = env(name.substr(5));
  return value;
}

// Reads at most `limit` bytes, chunk by chunk, so that a lying length costs
// nothing up front.
std::string ReadBody(std::FILE* in, int limit) {
  std::string body;
  char chunk[65536];
  while (limit > 0 && in) {
    size_t want = std::min<size_t>(sizeof chunk, static_cast<size_t>(limit));
    size_t got = std::fread(chunk, 1, want, in);
    if (got == 0) break;
    body.append(chunk, got);
    limit -= static_cast<int>(got);
  }
  return body;
}

bool CameOverTls(const TWebRequest::Environment& env) {
  return SameText(env("HTTPS"), "on") || SameText(env("REQUEST_SCHEME"), "https");
}

}  // namespace

TWebRequest::TWebRequest(const Environment& env, std::FILE* body, int max_content_length)
    : method_(Lookup(env, "REQUEST_METHOD")),
      protocol_(Lookup(env, "SERVER_PROTOCOL")),
      query_(Lookup(env, "QUERY_STRING")),
      path_info_(Lookup(env, "PATH_INFO")),
      host_(Lookup(env, "HTTP_HOST")),
      script_name_(Lookup(env, "SCRIPT_NAME")),
      over_tls_(CameOverTls(env)),
      content_length_(StrToIntDef(Lookup(env, "HTTP_CONTENT_LENGTH"), -1)),
      max_content_length_(max_content_length) {
  if (content_length_ > 0 && !ContentTooLarge()) content_ = ReadBody(body, content_length_);
}

std::string TWebRequest::ProcessEnvironment(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value ? value : "";
}

std::string TWebRequest::QueryField(std::string_view name) const {
  if (!query_fields_) query_fields_ = FieldList::Parse(query_);
  return query_fields_->Value(name);
}

std::string TWebRequest::ContentField(std::string_view name) const {
  if (!content_fields_) content_fields_ = FieldList::Parse(content_);
  return content_fields_->Value(name);
}
