#include "web/form_fields.h"

#include "base/errors.h"
#include "base/text.h"

void AppendDecodedPiece(std::string_view piece, std::string& out) {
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
      int high = HexDigitValue(piece[i + 1]), low = HexDigitValue(piece[i + 2]);
      if (high < 0 || low < 0)
        throw DecodeError("Invalid URL encoded character (" + std::string(piece.substr(i, 3)) +
                          ") at position " + std::to_string(i + 1));
      out += static_cast<char>(high * 16 + low);
      i += 2;
    }
  }
}

std::string DecodePiece(std::string_view piece) {
  std::string out;
  out.reserve(piece.size());
  AppendDecodedPiece(piece, out);
  return out;
}

FieldList FieldList::Parse(std::string_view raw) {
  FieldList fields;
  // Decoding never makes a piece longer than its raw text.
  fields.decoded_.reserve(raw.size());
  size_t start = 0;
  for (size_t i = 0; i <= raw.size(); ++i) {
    if (i < raw.size() && raw[i] != '&' && raw[i] != '\r' && raw[i] != '\n') continue;
    if (i > start) {
      size_t begin = fields.decoded_.size();
      AppendDecodedPiece(raw.substr(start, i - start), fields.decoded_);
      fields.pieces_.push_back({begin, fields.decoded_.size() - begin});
    }
    start = i + 1;
  }
  for (const Piece& piece : fields.pieces_) {
    std::string_view text(fields.decoded_.data() + piece.begin, piece.size);
    size_t eq = text.find('=');
    if (eq == std::string_view::npos) continue;
    fields.first_by_name_.emplace(UpperCase(text.substr(0, eq)), Piece{piece.begin + eq + 1, piece.size - eq - 1});
  }
  return fields;
}

std::string FieldList::Value(std::string_view name) const {
  auto it = first_by_name_.find(UpperCase(name));
  return it == first_by_name_.end() ? std::string() : decoded_.substr(it->second.begin, it->second.size);
}

std::vector<std::string> FieldList::Pieces() const {
  std::vector<std::string> out;
  out.reserve(pieces_.size());
  for (const Piece& piece : pieces_) out.emplace_back(decoded_, piece.begin, piece.size);
  return out;
}
