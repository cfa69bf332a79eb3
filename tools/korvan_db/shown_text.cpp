#include "tools/korvan_db/shown_text.h"

#include "base/utf8.h"

namespace korvan_db {

namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";  // U+2026

bool IsControl(unsigned char first, unsigned char second, size_t length) {
  if (length == 1) return first < 0x20 || first == 0x7F;
  return length == 2 && first == 0xC2 && second <= 0x9F;  // U+0080 to U+009F
}

std::string Escaped(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += "\\x";
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

// The shown form of the character at text[at], and its length in bytes.
std::string_view ShownCharacter(std::string_view text, size_t at, size_t& length, std::string& escape) {
  length = Utf8SequenceLength(text, at);
  const unsigned char first = static_cast<unsigned char>(text[at]);
  const unsigned char second = length > 1 ? static_cast<unsigned char>(text[at + 1]) : 0;
  if (length == 0) length = 1;  // a stray byte, shown alone
  else if (!IsControl(first, second, length)) return text.substr(at, length);
  escape = Escaped(text.substr(at, length));
  return escape;
}

}  // namespace

std::string Shown(std::string_view text) {
  std::string out, escape;
  for (size_t at = 0, length = 0; at < text.size(); at += length) out += ShownCharacter(text, at, length, escape);
  return out;
}

std::string ShownCut(std::string_view text, size_t columns) {
  std::string whole = Shown(text);
  if (Columns(whole) <= columns) return whole;
  std::string out, escape;
  size_t used = 0;
  for (size_t at = 0, length = 0; at < text.size(); at += length) {
    const std::string_view shown = ShownCharacter(text, at, length, escape);
    if (used + Columns(shown) + Columns(kEllipsis) > columns) break;
    out += shown;
    used += Columns(shown);
  }
  return out + std::string(kEllipsis);
}

size_t Columns(std::string_view shown) {
  size_t count = 0;
  for (unsigned char c : shown) count += (c & 0xC0) != 0x80;
  return count;
}

std::string PaddedTo(std::string_view shown, size_t columns) {
  const size_t used = Columns(shown);
  return std::string(shown) + std::string(used < columns ? columns - used : 0, ' ');
}

std::string CsvTextField(std::string_view text) {
  const std::string shown = Shown(text);
  const bool formula = !shown.empty() && std::string_view("=+-@").find(shown.front()) != std::string_view::npos;
  if (!formula && shown.find_first_of(",\"") == std::string::npos) return shown;
  std::string out = formula ? "\"'" : "\"";
  for (char c : shown) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

}  // namespace korvan_db
