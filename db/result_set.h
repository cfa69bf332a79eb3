// What a backend gives back for one statement: column names and rows of
// nullable texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace db {

using Cell = std::optional<std::string>;  // nullopt is SQL NULL

struct ResultSet {
  std::vector<std::string> columns;
  std::vector<std::vector<Cell>> rows;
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
