#include "web/own_pages.h"

namespace {

bool StartsWith(std::string_view text, std::string_view start) { return text.substr(0, start.size()) == start; }

}  // namespace

bool IsHttpUrl(std::string_view url) { return StartsWith(url, "https://") || StartsWith(url, "http://"); }

bool IsOwnPage(std::string_view url, std::string_view, std::string_view script_name) {
  if (!IsHttpUrl(url)) return false;
  const size_t path_at = url.find('/', url.find("//") + 2);
  const std::string_view path = path_at == std::string_view::npos ? "/" : url.substr(path_at);
  return !script_name.empty() && StartsWith(path, script_name);
}
