// The data link reader.
//
// The whole input: DataLink::Parse takes any text without failing, and
// Utf16LeToUtf8 always writes valid UTF-8; for well-formed UTF-16LE (pairs
// of surrogates only) it keeps every character, so that writing them back as
// UTF-16LE gives the input again.
//
// The input cut at NUL bytes is also taken as keys and values (key, value,
// key, value, ...), written as one connection line with quoted values: every
// key finds its last value, in any letter case, whether the line is parsed
// or read from a file in UTF-8, UTF-8 with its byte-order mark, or UTF-16LE
// with or without its byte-order mark.
#include "base/errors.h"
#include "db/data_link.h"
#include "tests/fuzz/fuzz_check.h"

#include <cctype>
#include <map>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// The code points of valid UTF-8 text, or false for anything else: bad lead
// or continuation bytes, overlong forms, surrogates, values over U+10FFFF.
bool DecodeUtf8(std::string_view text, std::vector<uint32_t>& points) {
  for (size_t i = 0; i < text.size();) {
    unsigned char lead = static_cast<unsigned char>(text[i]);
    size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
    if (length == 0 || i + length > text.size()) return false;
    uint32_t cp = length == 1 ? lead : length == 2 ? (lead & 0x1F) : length == 3 ? (lead & 0x0F) : (lead & 0x07);
    for (size_t k = 1; k < length; ++k) {
      unsigned char next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (next & 0x3F);
    }
    static const uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kSmallest[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) return false;
    points.push_back(cp);
    i += length;
  }
  return true;
}

std::string Utf16Le(const std::vector<uint32_t>& points) {
  std::string out;
  auto unit = [&out](uint32_t u) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  };
  for (uint32_t cp : points) {
    if (cp < 0x10000) {
      unit(cp);
    } else {
      unit(0xD800 + ((cp - 0x10000) >> 10));
      unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
    }
  }
  return out;
}

// Whether `bytes` is whole UTF-16LE units with every surrogate in a pair.
bool WellFormedUtf16Le(std::string_view bytes) {
  if (bytes.size() % 2) return false;
  for (size_t i = 0; i < bytes.size(); i += 2) {
    uint32_t u = static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (u >= 0xDC00 && u < 0xE000) return false;
    if (u >= 0xD800 && u < 0xDC00) {
      if (i + 3 >= bytes.size()) return false;
      uint32_t low = static_cast<unsigned char>(bytes[i + 2]) | static_cast<unsigned char>(bytes[i + 3]) << 8;
      if (low < 0xDC00 || low >= 0xE000) return false;
      i += 2;
    }
  }
  return true;
}

void CheckUtf16(std::string_view bytes) {
  std::string utf8 = db::Utf16LeToUtf8(bytes);
  std::vector<uint32_t> points;
  FUZZ_CHECK(DecodeUtf8(utf8, points), fuzz::Shown(bytes) + " -> " + fuzz::Shown(utf8));
  if (WellFormedUtf16Le(bytes)) FUZZ_CHECK(Utf16Le(points) == bytes, fuzz::Shown(bytes) + " -> " + fuzz::Shown(utf8));
}

std::string Strip(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return std::string(text);
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string SwapCase(std::string text) {
  for (char& c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    c = static_cast<char>(std::islower(u) ? std::toupper(u) : std::tolower(u));
  }
  return text;
}

// A file in memory that ReadFile opens by its /proc path; no disk is
// touched, which keeps the fuzzer fast.
class MemoryFile {
 public:
  explicit MemoryFile(const std::string& bytes) : fd_(memfd_create("data-link", 0)) {
    FUZZ_CHECK(fd_ >= 0, "cannot create a file in memory");
    for (size_t done = 0; done < bytes.size();) {
      ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
      FUZZ_CHECK(n > 0, "cannot write a file in memory");
      done += static_cast<size_t>(n);
    }
  }
  ~MemoryFile() { close(fd_); }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
  std::string Path() const { return "/proc/self/fd/" + std::to_string(fd_); }

 private:
  int fd_;
};

void CheckSettings(std::string_view input) {
  std::vector<std::string> parts = fuzz::NulParts(input);
  // Keys are text without "=", ";", line ends or a leading or trailing blank
  // (the line is stripped, and so is each key); values keep everything but
  // line ends, a quote inside one doubled.
  std::string line;
  std::map<std::string, std::string> want;  // lower-case key -> last value
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    std::string key;
    for (char c : parts[i])
      if (c != '=' && c != ';' && c != '\n' && c != '\r' && c != '\0') key += c;
    key = Strip(key);
    if (key.empty()) continue;
    std::string value, quoted = "\"";
    for (char c : parts[i + 1]) {
      if (c == '\n' || c == '\r') continue;
      value += c;
      quoted += c == '"' ? "\"\"" : std::string(1, c);
    }
    quoted += '"';
    line += key + "=" + quoted + ";";
    want[Lower(key)] = value;
  }
  if (want.empty()) return;
  // Settings from an "[oledb]" line and a comment line are ignored.
  const std::string text = "[oledb]\r\n; Everything after this line is an OLE DB initstring\r\n" + line + "\r\n";

  std::vector<uint32_t> points;
  const bool utf8 = DecodeUtf8(text, points);
  std::vector<std::pair<std::string, db::DataLink>> links = {{"parsed", db::DataLink::Parse(text)}};
  std::vector<std::pair<std::string, std::string>> files = {{"UTF-8 file", text}, {"UTF-8 file with BOM", "\xEF\xBB\xBF" + text}};
  // Only text that is UTF-8 has a UTF-16LE form.
  if (utf8) {
    files.emplace_back("UTF-16LE file with BOM", "\xFF\xFE" + Utf16Le(points));
    files.emplace_back("UTF-16LE file without BOM", Utf16Le(points));
  }
  for (const auto& [kind, bytes] : files) {
    MemoryFile file(bytes);
    links.emplace_back(kind, db::DataLink::ReadFile(file.Path()));
  }
  for (const auto& [kind, link] : links)
    for (const auto& [key, value] : want) {
      FUZZ_CHECK(link.Get(key) == value, kind + ": " + fuzz::Shown(text) + " key " + fuzz::Shown(key));
      FUZZ_CHECK(link.Get(SwapCase(key)) == value, kind + ": " + fuzz::Shown(text) + " key " + fuzz::Shown(key));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input = fuzz::AsText(data, size);
  db::DataLink any = db::DataLink::Parse(input);
  (void)any.Get("Provider");
  (void)any.Get("Data Source");
  CheckUtf16(input);
  CheckSettings(input);
  return 0;
}
