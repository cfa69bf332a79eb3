/*
 * Cuts the raw text at its separators first and decodes each piece afterwards, so an escaped "&"
 * or line break stays inside its value. Lookups scan the decoded pieces in order, and a decoding
 * error leaves Parse without any list.
 */
#include "app/form_fields.h"

#include "app/errors.h"
#include "app/text.h"

std::string DecodePiece(std::string_view piece) {
  std::string out;
  out.reserve(piece.size());
  for (size_t i = 0; i < piece.size(); ++i) {
    char c = piece[i];
    if (c == '+') {
      out += ' ';
    } else if (c != '%') {
      out += c;
    } else if (i + 1 < piece.size() && piece[i + 1] == '%') {
      out += '%';
      ++i;
    } else if (i + 2 >= piece.size()) {
      throw DecodeError("Error decoding URL style (%XX) encoded string at position " +
                        std::to_string(i + 1));
    } else {
      // "%41" gives 4 * 16 + 1 = 65, the byte "A"; the index then skips both digits.
      int high = HexDigitValue(piece[i + 1]), low = HexDigitValue(piece[i + 2]);
      if (high < 0 || low < 0)
        throw DecodeError("Invalid URL encoded character (" + std::string(piece.substr(i, 3)) +
                          ") at position " + std::to_string(i + 1));
      out += static_cast<char>(high * 16 + low);
      i += 2;
    }
  }
  return out;
}

FieldList FieldList::Parse(std::string_view raw) {
  FieldList fields;
  size_t start = 0;
  // The index runs one past the end, so that the last piece, which no separator follows, is taken
  // too.
  for (size_t i = 0; i <= raw.size(); ++i) {
    if (i < raw.size() && raw[i] != '&' && raw[i] != '\r' && raw[i] != '\n') continue;
    if (i > start) fields.pieces_.push_back(DecodePiece(raw.substr(start, i - start)));
    start = i + 1;
  }
  return fields;
}

std::string FieldList::Value(std::string_view name) const {
  for (const std::string& piece : pieces_) {
    size_t eq = piece.find('=');
    if (eq != std::string::npos && SameText(std::string_view(piece).substr(0, eq), name))
      return piece.substr(eq + 1);
  }
  return std::string();
}
