// The field decoder and the field list.
//
// The whole input is taken as a raw query or content text: parsing it either
// throws DecodeError or gives exactly the pieces an independent splitter
// finds, each decoded as DecodePiece decodes it, and every name looks up the
// value of its first piece.
//
// The input cut at NUL bytes is also taken as names and values (name, value,
// name, value, ...): each encoded as a browser encodes a form, joined with
// the separators the list accepts, they decode back to the original bytes
// and each name finds the value it was first set with, in any letter case.
#include "base/errors.h"
#include "web/form_fields.h"
#include "tests/fuzz/fuzz_check.h"

#include <optional>
#include <utility>

namespace {

bool IsSeparator(char c) { return c == '&' || c == '\r' || c == '\n'; }

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Upper(a[i]) != Upper(b[i])) return false;
  return true;
}

// Swaps the case of ASCII letters only.
std::string SwapCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// application/x-www-form-urlencoded as browsers write it: letters, digits and
// "*-._" stay, a blank becomes "+", every other byte "%XX".
std::string FormEncode(std::string_view text, bool lower_hex) {
  const char* hex = lower_hex ? "0123456789abcdef" : "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || c == '*' || c == '-' ||
        c == '.' || c == '_') {
      out += c;
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += hex[u >> 4];
      out += hex[u & 15];
    }
  }
  return out;
}

std::optional<std::string> TryDecode(std::string_view piece) {
  try {
    return DecodePiece(piece);
  } catch (const DecodeError&) {
    return std::nullopt;
  }
}

void CheckRawText(std::string_view raw) {
  // The pieces as an independent splitter finds them: cut at & CR LF, empty
  // ones dropped; any malformed piece makes the whole text fail.
  std::vector<std::string> want;
  bool malformed = false;
  size_t start = 0;
  for (size_t i = 0; i <= raw.size(); ++i) {
    if (i < raw.size() && !IsSeparator(raw[i])) continue;
    if (i > start) {
      std::string_view piece = raw.substr(start, i - start);
      std::optional<std::string> decoded = TryDecode(piece);
      if (decoded) {
        FUZZ_CHECK(decoded->size() <= piece.size(), fuzz::Shown(piece));
        want.push_back(std::move(*decoded));
      } else {
        malformed = true;
      }
    }
    start = i + 1;
  }

  std::optional<FieldList> fields;
  try {
    fields = FieldList::Parse(raw);
  } catch (const DecodeError&) {
  }
  FUZZ_CHECK(fields.has_value() == !malformed, fuzz::Shown(raw));
  if (!fields) return;
  FUZZ_CHECK(fields->Pieces() == want, fuzz::Shown(raw));

  for (const std::string& piece : want) {
    size_t eq = piece.find('=');
    if (eq == std::string::npos) continue;
    std::string_view name = std::string_view(piece).substr(0, eq);
    // The value of the first piece with this name, letter case aside.
    std::string first;
    for (const std::string& other : want) {
      size_t other_eq = other.find('=');
      if (other_eq != std::string::npos && SameName(std::string_view(other).substr(0, other_eq), name)) {
        first = other.substr(other_eq + 1);
        break;
      }
    }
    FUZZ_CHECK(fields->Value(name) == first, fuzz::Shown(raw) + " name " + fuzz::Shown(name));
    FUZZ_CHECK(fields->Value(SwapCase(name)) == first, fuzz::Shown(raw) + " name " + fuzz::Shown(name));
  }
}

void CheckEncodedFields(std::string_view input) {
  std::vector<std::string> parts = fuzz::NulParts(input);
  std::vector<std::pair<std::string, std::string>> fields;
  for (size_t i = 0; i < parts.size(); i += 2) {
    std::string name = parts[i];
    // The list splits a decoded piece at its first "=": a name cannot hold one.
    std::string::size_type eq;
    while ((eq = name.find('=')) != std::string::npos) name.erase(eq, 1);
    fields.emplace_back(name, i + 1 < parts.size() ? parts[i + 1] : std::string());
  }

  static const char* const kSeparators[] = {"&", "\r\n", "\n", "&&", "\r"};
  std::string raw;
  std::vector<std::string> pieces;
  for (size_t i = 0; i < fields.size(); ++i) {
    const auto& [name, value] = fields[i];
    std::string encoded = FormEncode(name, i % 2 == 1) + "=" + FormEncode(value, i % 2 == 0);
    // Decoding what the browser encoded gives the original bytes back.
    FUZZ_CHECK(DecodePiece(FormEncode(value, i % 2 == 0)) == value, fuzz::Shown(value));
    FUZZ_CHECK(DecodePiece(encoded) == name + "=" + value, fuzz::Shown(encoded));
    if (i > 0) raw += kSeparators[i % 5];
    raw += encoded;
    pieces.push_back(name + "=" + value);
  }

  FieldList list = FieldList::Parse(raw);
  FUZZ_CHECK(list.Pieces() == pieces, fuzz::Shown(raw));
  for (size_t i = 0; i < fields.size(); ++i) {
    const std::string& name = fields[i].first;
    size_t first = 0;
    while (!SameName(fields[first].first, name)) ++first;
    const std::string& want = fields[first].second;
    FUZZ_CHECK(list.Value(name) == want, fuzz::Shown(raw) + " name " + fuzz::Shown(name));
    FUZZ_CHECK(list.Value(SwapCase(name)) == want, fuzz::Shown(raw) + " name " + fuzz::Shown(name));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input = fuzz::AsText(data, size);
  CheckRawText(input);
  CheckEncodedFields(input);
  return 0;
}
