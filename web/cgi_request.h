// The CGI request: the values the web server hands over in the environment,
// the body from standard input, and the query and content fields.
#pragma once

#include "web/form_fields.h"

#include <cstdio>
#include <functional>
#include <optional>
#include <string>

// The largest request body that is read: far above any form of the wizard.
// A longer one is refused unread.
inline constexpr int kMaxContentLength = 1 << 20;

class TWebRequest {
 public:
  // Reads an environment variable; gives empty text when it is not set.
  using Environment = std::function<std::string(const std::string& name)>;

  // Builds the request from `env` and reads the body from `body`: up to the
  // content length, as it arrives, stopping early at end of input. A
  // content length over `max_content_length` leaves the body unread.
  TWebRequest(const Environment& env, std::FILE* body, int max_content_length = kMaxContentLength);

  // The process environment.
  static std::string ProcessEnvironment(const std::string& name);

  const std::string& Method() const { return method_; }
  const std::string& ProtocolVersion() const { return protocol_; }
  const std::string& Query() const { return query_; }
  const std::string& PathInfo() const { return path_info_; }
  const std::string& Host() const { return host_; }
  const std::string& ScriptName() const { return script_name_; }
  // Whether the request came over TLS: HTTPS is "on" or REQUEST_SCHEME is
  // "https" (Apache, lighttpd and nginx's fastcgi_params set one or both).
  bool OverTls() const { return over_tls_; }
  int ContentLength() const { return content_length_; }
  const std::string& Content() const { return content_; }
  // Whether the content length is over the most that is read (body
  // unread).
  bool ContentTooLarge() const { return content_length_ > max_content_length_; }

  // A field's value, or empty text. The field list is split and decoded the
  // first time it is asked for; a malformed escape throws DecodeError then.
  std::string QueryField(std::string_view name) const;
  std::string ContentField(std::string_view name) const;

 private:
  std::string method_, protocol_, query_, path_info_, host_, script_name_;
  bool over_tls_ = false;
  int content_length_ = -1;
  int max_content_length_ = kMaxContentLength;
  std::string content_;
  mutable std::optional<FieldList> query_fields_, content_fields_;
};
