// What a backend gives back for one statement: column names and rows of
// nullable texts. Every backend gives values as their text forms:
// - integers in decimal, with a "-" when negative;
// - other numbers in decimal with "." before any fraction digits and no
//   exponent ("12500.00" from PostgreSQL's numeric, "12500.0" from SQLite's
//   REAL): readers compare them as numbers, not as texts;
// - booleans as the backend writes them: 1 and 0 (or "true" and "false")
//   from SQLite, "t" and "f" from PostgreSQL; Query::AsBoolean reads them all;
// - texts as UTF-8, unchanged.
// Column names are as the backend gives them (PostgreSQL folds unquoted
// names to small letters); readers match them without regard to case.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace db {

using Cell = std::optional<std::string_view>;  // nullopt is SQL NULL

// The texts of all rows stand one after another in one buffer: a list of
// ten thousand makes is then two allocations, not twenty thousand, and a
// process that lives for one request touches a third of the memory.
class ResultSet {
 public:
  std::vector<std::string> columns;

  size_t RowCount() const { return columns.empty() ? 0 : cells_.size() / columns.size(); }
  // Null past the last row or column.
  Cell At(size_t row, size_t column) const {
    if (column >= columns.size() || row >= RowCount()) return std::nullopt;
    const Ref& ref = cells_[row * columns.size() + column];
    if (ref.size == kNull) return std::nullopt;
    return std::string_view(text_).substr(ref.offset, ref.size);
  }

  // The next cell, in row order: a row's cells, then the next row's.
  void AddText(std::string_view text) {
    cells_.push_back({static_cast<uint32_t>(text_.size()), static_cast<uint32_t>(text.size())});
    text_.append(text);
  }
  void AddNull() { cells_.push_back({0, kNull}); }

 private:
  static constexpr uint32_t kNull = UINT32_MAX;
  struct Ref {
    uint32_t offset, size;
  };
  std::string text_;
  std::vector<Ref> cells_;
};

// A positional parameter of a statement or procedure call.
struct Param {
  enum class Kind { Null, Integer, Text } kind = Kind::Null;
  int64_t integer = 0;
  std::string text;

  static Param Null() { return Param{}; }
  static Param Integer(int64_t value) { return Param{Kind::Integer, value, {}}; }
  static Param Text(std::string value) { return Param{Kind::Text, 0, std::move(value)}; }
};

}  // namespace db
