// Query and content fields: the raw text split into pieces, each decoded on
// its own, looked up by name without regard to letter case.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class FieldList {
 public:
  // Cuts `raw` at every "&", CR and LF, drops empty pieces and decodes each
  // piece. Throws DecodeError on a malformed %-escape.
  static FieldList Parse(std::string_view raw);

  // The value of the first piece whose name equals `name` (ASCII letters
  // compared without case); empty text when none does. A piece without "="
  // has no name and never matches.
  std::string Value(std::string_view name) const;

  const std::vector<std::string>& Pieces() const { return pieces_; }

 private:
  std::vector<std::string> pieces_;  // decoded, in their order
};

// Decodes one piece: "+" is a blank, "%XX" the byte XX, "%%" one "%".
// Throws DecodeError with the 1-based position of a bad "%" in the piece.
std::string DecodePiece(std::string_view piece);
