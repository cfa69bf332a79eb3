#include "web/cgi_response.h"

#include "base/text.h"

#include <algorithm>

std::string HeaderLine(const std::string& name, const std::string& value) {
  std::string line = name + ": ";
  for (char c : value)
    if (c != '\r' && c != '\n') line += c;
  return line + "\r\n";
}

namespace {

void Write(std::FILE* out, const std::string& bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), out);
}

}  // namespace

void TWebResponse::SetContent(std::string content) {
  blocks_.clear();
  size_ = 0;
  AppendContent(content);
}

void TWebResponse::AppendContent(std::string_view text) {
  if (blocks_.empty() || blocks_.back().capacity() - blocks_.back().size() < text.size()) {
    blocks_.emplace_back();
    blocks_.back().reserve(std::max(kBlockSize, text.size()));
  }
  blocks_.back().append(text);
  size_ += text.size();
}

void TWebResponse::SetHeader(const std::string& name, const std::string& value) {
  for (auto& [set, set_value] : headers_)
    if (SameText(set, name)) {
      set_value = value;
      return;
    }
  headers_.emplace_back(name, value);
}

void TWebResponse::SetErrorResponse(const std::string& message, const std::string& path_info) {
  status_code_ = 500;
  reason_ = "Internal Server Error";
  SetContent("<h1>Internal Application Error</h1>\r\n<p>" + HtmlEscape(message) +
             "\r\n<p><hr width=\"100%\"><i>" + HtmlEscape(path_info) + "</i>");
}

void TWebResponse::Send(std::FILE* out, const std::string& protocol_version) {
  if (sent_) return;
  sent_ = true;
  if (!protocol_version.empty()) {
    std::string head = HeaderLine("Status", std::to_string(status_code_) + " " + reason_) +
                       HeaderLine("Content-Type", kContentType);
    for (const auto& [name, value] : headers_) head += HeaderLine(name, value);
    if (size_ > 0) head += HeaderLine("Content-Length", std::to_string(size_));
    head += "Content:\r\n\r\n";
    Write(out, head);
  }
  for (const std::string& block : blocks_) Write(out, block);
  std::fflush(out);
}

void SendFallbackErrorResponse(std::FILE* out, const std::string& kind, const std::string& message) {
  std::string page = "<html><title>Internal Server Error 500</title>\r\n"
                     "<h1>Internal Server Error 500</h1><hr>\r\n"
                     "Exception: " + HtmlEscape(kind) + "<br>\r\n"
                     "Message: " + HtmlEscape(message) + "<br></html>\r\n";
  std::string head = HeaderLine("Status", "500 " + message) +
                     HeaderLine("Content-Type", kContentType) +
                     HeaderLine("Content-Length", std::to_string(page.size())) + "Content:\r\n\r\n";
  Write(out, head);
  Write(out, page);
  std::fflush(out);
}
