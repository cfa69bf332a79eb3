// What the fuzz targets share: stopping on a broken property, and cutting an
// input into NUL-separated parts (a seed file stays readable that way).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// A broken property is a crash for libFuzzer and a failure for the replay:
// print what broke, with the texts involved, and abort.
[[noreturn]] inline void Fail(const char* file, int line, const char* what, const std::string& detail) {
  std::fprintf(stderr, "%s:%d: property broken: %s\n%s\n", file, line, what, detail.c_str());
  std::fflush(stderr);
  std::abort();
}

// Shows a text with its control and non-ASCII bytes as \xNN, in quotes.
inline std::string Shown(std::string_view text) {
  static const char* const kHex = "0123456789abcdef";
  std::string out = "\"";
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 32 || u >= 127 || c == '\\' || c == '"') {
      out += "\\x";
      out += kHex[u >> 4];
      out += kHex[u & 15];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

inline std::string_view AsText(const uint8_t* data, size_t size) {
  return std::string_view(reinterpret_cast<const char*>(data), size);
}

// The parts of `text` between NUL bytes; always at least one part.
inline std::vector<std::string> NulParts(std::string_view text) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t at; (at = text.find('\0', start)) != std::string_view::npos; start = at + 1)
    parts.emplace_back(text.substr(start, at - start));
  parts.emplace_back(text.substr(start));
  return parts;
}

}  // namespace fuzz

#define FUZZ_CHECK(condition, detail)                                              \
  do {                                                                             \
    if (!(condition)) ::fuzz::Fail(__FILE__, __LINE__, #condition, (detail));      \
  } while (0)

namespace fuzz {

// The program's error log: whole lines only, each beginning "korvan: ",
// with no control character left in it.
inline void CheckErrorLog(const std::string& log, const std::string& context) {
  FUZZ_CHECK(log.empty() || log.back() == '\n', context);
  for (size_t start = 0; start < log.size();) {
    const size_t end = log.find('\n', start);
    const std::string line = log.substr(start, end - start);
    start = end + 1;
    FUZZ_CHECK(line.rfind("korvan: ", 0) == 0, context);
    for (char c : line)
      FUZZ_CHECK(static_cast<unsigned char>(c) >= 32 && c != 127, "control character in " + Shown(line));
  }
}

}  // namespace fuzz
