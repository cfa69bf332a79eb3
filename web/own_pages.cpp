#include "web/own_pages.h"

#include "base/text.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

bool StartsWith(std::string_view text, std::string_view start) { return text.substr(0, start.size()) == start; }

// The parts of an http or https URL that tell its server and its page;
// the path stops at the query or the fragment.
struct HttpUrl {
  std::string_view default_port;  // of its scheme
  std::string_view authority, path;
};

HttpUrl SplitHttpUrl(std::string_view url) {
  const bool tls = StartsWith(url, "https://");
  const std::string_view rest = url.substr(tls ? 8 : 7);
  const size_t path_at = std::min(rest.find_first_of("/?#"), rest.size());
  const size_t path_end = std::min(rest.find_first_of("?#", path_at), rest.size());
  return {tls ? "443" : "80", rest.substr(0, path_at), rest.substr(path_at, path_end - path_at)};
}

// An authority's host and port, without its user information; the port of
// `default_port` or none at all reads as empty.
std::pair<std::string_view, std::string_view> HostAndPort(std::string_view authority, std::string_view default_port) {
  const size_t user_end = authority.rfind('@');
  if (user_end != std::string_view::npos) authority.remove_prefix(user_end + 1);
  const size_t colon = authority.rfind(':');
  const size_t bracket = authority.rfind(']');  // an IPv6 address holds colons
  if (colon == std::string_view::npos || (bracket != std::string_view::npos && colon < bracket)) return {authority, ""};
  std::string_view port = authority.substr(colon + 1);
  return {authority.substr(0, colon), port == default_port ? "" : port};
}

// The request's Host is read with the URL's default port: a page of the
// script that a browser came from has the scheme of the request itself.
bool SameAuthority(std::string_view url_authority, std::string_view host, std::string_view default_port) {
  const auto [url_name, url_port] = HostAndPort(url_authority, default_port);
  const auto [host_name, host_port] = HostAndPort(host, default_port);
  return SameText(url_name, host_name) && url_port == host_port;
}

bool IsUnreserved(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

std::string DecodedUnreserved(std::string_view path) {
  std::string out;
  for (size_t i = 0; i < path.size(); ++i) {
    const int high = i + 2 < path.size() && path[i] == '%' ? HexDigitValue(path[i + 1]) : -1;
    const int low = high >= 0 ? HexDigitValue(path[i + 2]) : -1;
    if (low < 0) {
      out += path[i];
      continue;
    }
    const char c = static_cast<char>(high * 16 + low);
    out += IsUnreserved(c) ? std::string(1, c) : "%" + UpperCase(path.substr(i + 1, 2));
    i += 2;
  }
  return out;
}

// Segment by segment: an empty segment (of "//") and "." go, ".." takes
// the one before it; a path that ended on a directory keeps its "/".
std::string WithoutDotSegments(std::string_view path) {
  std::vector<std::string_view> kept;
  bool directory = false;
  for (size_t at = path[0] == '/' ? 1 : 0; at <= path.size();) {
    const size_t end = std::min(path.find('/', at), path.size());
    const std::string_view segment = path.substr(at, end - at);
    directory = segment.empty() || segment == "." || segment == "..";
    if (segment == ".." && !kept.empty()) kept.pop_back();
    if (!directory) kept.push_back(segment);
    at = end + 1;
  }
  std::string out;
  for (std::string_view segment : kept) out.append("/").append(segment);
  return directory ? out + "/" : out;
}

}  // namespace

bool IsHttpUrl(std::string_view url) { return StartsWith(url, "https://") || StartsWith(url, "http://"); }

std::string NormalisedPath(std::string_view path) {
  if (path.empty()) return "";
  return WithoutDotSegments(DecodedUnreserved(path));
}

bool IsOwnPage(std::string_view url, std::string_view host, std::string_view script_name) {
  if (!IsHttpUrl(url) || host.empty() || script_name.empty()) return false;
  const HttpUrl parts = SplitHttpUrl(url);
  if (!SameAuthority(parts.authority, host, parts.default_port)) return false;
  const std::string path = NormalisedPath(parts.path), script = NormalisedPath(script_name);
  // The script's own name, not one that only begins with it.
  return StartsWith(path, script) && (path.size() == script.size() || path[script.size()] == '/');
}
