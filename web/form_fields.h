// Query and content fields: the raw text split into pieces, each decoded on
// its own, looked up by name without regard to letter case.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class FieldList {
 public:
  // Cuts `raw` at every "&", CR and LF, drops empty pieces and decodes each
  // piece. Throws DecodeError on a malformed %-escape. The pieces are split
  // and indexed once: the cost grows with the size of `raw`, and a lookup
  // does not scan the pieces again.
  static FieldList Parse(std::string_view raw);

  // The value of the first piece whose name equals `name` (ASCII letters
  // compared without case); empty text when none does. A piece without "="
  // has no name and never matches.
  std::string Value(std::string_view name) const;

  // The decoded pieces, in their order.
  std::vector<std::string> Pieces() const;

 private:
  struct Piece {
    size_t begin, size;
  };
  std::string decoded_;         // every decoded piece, one after the other
  std::vector<Piece> pieces_;   // where each piece lies in decoded_
  // Upper-cased name -> where the value of its first piece lies. Offsets,
  // not views: a moved string may move its characters.
  std::unordered_map<std::string, Piece> first_by_name_;
};

// Decodes one piece: "+" is a blank, "%XX" the byte XX, "%%" one "%".
// Throws DecodeError with the 1-based position of a bad "%" in the piece.
std::string DecodePiece(std::string_view piece);

// Decodes `piece` onto the end of `out`, as DecodePiece does.
void AppendDecodedPiece(std::string_view piece, std::string& out);
