// The CGI response: a status, a content type and the page, built in memory
// and written to standard output once.
#pragma once

#include <cstdio>
#include <string>

class TWebResponse {
 public:
  int StatusCode() const { return status_code_; }
  const std::string& Content() const { return content_; }
  void SetContent(std::string content) { content_ = std::move(content); }
  void AppendContent(std::string_view text) { content_ += text; }
  bool Sent() const { return sent_; }

  // Replaces the whole response by the error page for `message`: status 500,
  // whatever the handler had appended dropped.
  void SetErrorResponse(const std::string& message, const std::string& path_info);

  // Writes the header block (unless `protocol_version` is empty) and the
  // content. A sent response is not sent again.
  void Send(std::FILE* out, const std::string& protocol_version);

 private:
  int status_code_ = 200;
  std::string reason_ = "OK";
  std::string content_;
  bool sent_ = false;
};

// The content type of every response: pages and database hold UTF-8.
inline constexpr const char* kContentType = "text/html; charset=utf-8";

// The answer when the module cannot be created, or anything fails before
// dispatch: written straight to `out`, with its own header block.
void SendFallbackErrorResponse(std::FILE* out, const std::string& kind, const std::string& message);
