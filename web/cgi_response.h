// The CGI response: a status, a content type and the page, built in memory
// and written to standard output once.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TWebResponse {
 public:
  int StatusCode() const { return status_code_; }
  void SetContent(std::string content);
  void AppendContent(std::string_view text);
  bool Sent() const { return sent_; }
  // A header line of the response besides its status and content type:
  // the one of that name, which a later call replaces, so that a page
  // that works a value out twice still sends it once.
  void SetHeader(const std::string& name, const std::string& value);

  // Replaces the whole response by the error page for `message`: status 500,
  // whatever the handler had appended dropped.
  void SetErrorResponse(const std::string& message, const std::string& path_info);

  // Writes the header block (unless `protocol_version` is empty) and the
  // content. A sent response is not sent again.
  void Send(std::FILE* out, const std::string& protocol_version);

 private:
  int status_code_ = 200;
  std::string reason_ = "OK";
  // The page in blocks of kBlockSize or more: a page of several hundred
  // kilobytes is never copied to grow, and touches no more memory than
  // it fills.
  static constexpr size_t kBlockSize = 64 * 1024;
  std::vector<std::string> blocks_;
  size_t size_ = 0;
  bool sent_ = false;
  std::vector<std::pair<std::string, std::string>> headers_;
};

// One line of a CGI header block, "Name: value" and CR LF. A CR or LF in
// the value would end the header block early, so they are dropped.
std::string HeaderLine(const std::string& name, const std::string& value);

// The content type of every response: pages and database hold UTF-8.
inline constexpr const char* kContentType = "text/html; charset=utf-8";

// The answer when the module cannot be created, or anything fails before
// dispatch: written straight to `out`, with its own header block.
void SendFallbackErrorResponse(std::FILE* out, const std::string& kind, const std::string& message);
