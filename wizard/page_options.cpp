#include "wizard/page_options.h"

#include <cctype>
#include <vector>

namespace wizard {

namespace {

bool IsLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) && static_cast<unsigned char>(c) < 0x80; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetterOrDigit(char c) { return IsLetter(c) || IsDigit(c); }

// The blank-separated words of a list (spaces and tabs; other control
// characters were refused before).
std::vector<std::string_view> WordsOf(std::string_view text) {
  std::vector<std::string_view> words;
  size_t at = 0;
  while (at < text.size()) {
    if (text[at] == ' ' || text[at] == '\t') {
      ++at;
      continue;
    }
    size_t end = at;
    while (end < text.size() && text[end] != ' ' && text[end] != '\t') ++end;
    words.push_back(text.substr(at, end - at));
    at = end;
  }
  return words;
}

// A host as a source names it: "*", or labels of letters, digits and
// hyphens separated by dots, the first of which may be "*" (any subdomain).
bool IsHost(std::string_view host) {
  if (host == "*") return true;
  if (host.rfind("*.", 0) == 0) host.remove_prefix(2);
  if (host.empty()) return false;
  size_t start = 0;
  for (;;) {
    size_t dot = host.find('.', start);
    std::string_view label = host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    for (char c : label)
      if (!IsLetterOrDigit(c) && c != '-') return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

bool IsPort(std::string_view port) {
  if (port == "*") return true;
  if (port.empty() || port.size() > 5) return false;
  long number = 0;
  for (char c : port) {
    if (!IsDigit(c)) return false;
    number = number * 10 + (c - '0');
  }
  return number <= 65535;
}

// scheme "://" host [":" port] ["/"]: the scheme http or https, as a page
// that frames korvan's is served.
bool IsSchemeAndHost(std::string_view source) {
  size_t colon = source.find("://");
  if (colon == std::string_view::npos) return false;
  std::string_view scheme = source.substr(0, colon);
  if (scheme != "https" && scheme != "http") return false;
  std::string_view rest = source.substr(colon + 3);
  if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  size_t port = rest.find(':');
  if (port != std::string_view::npos && !IsPort(rest.substr(port + 1))) return false;
  return IsHost(rest.substr(0, port));
}

}  // namespace

bool IsLanguageTag(std::string_view tag) {
  if (tag.empty() || tag.size() > 35 || !IsLetter(tag.front())) return false;
  for (char c : tag)
    if (!IsLetterOrDigit(c) && c != '-') return false;
  return true;
}

std::string FrameAncestorsFault(std::string_view sources) {
  for (char c : sources) {
    const unsigned char u = static_cast<unsigned char>(c);
    if ((u < 0x20 && c != '\t') || u >= 0x7f)
      return "it holds a control character, a line break or a character beyond ASCII, which a header line cannot carry";
    if (c == ';' || c == ',')
      return std::string("it holds \"") + c + "\", which would end the rule in the header: separate the sources by blanks";
  }
  const std::vector<std::string_view> words = WordsOf(sources);
  if (words.empty()) return "it names no source";
  for (std::string_view word : words) {
    if (word == "'none'") {
      if (words.size() > 1) return "'none' stands alone: it lets no page frame korvan's";
      continue;
    }
    if (word == "'self'" || IsSchemeAndHost(word)) continue;
    return "the source " + std::string(word) +
           " is not 'self', 'none' or a scheme and host such as https://dealer.example or "
           "https://*.dealer.example:8443";
  }
  return {};
}

}  // namespace wizard
