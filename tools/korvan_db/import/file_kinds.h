// The catalogue's files, each as the import reads it: its file name, its
// table, its columns and the rules a row of it keeps, as data; and what
// the rows read so far hold, that the next rows are checked against.
#pragma once

#include "base/text.h"
#include "tools/korvan_db/import/published_makes.h"

#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvan_db {

// What the rows of earlier files (and the database) already hold, so that
// a row can be checked against them without a query per row, and what the
// rows added touch of make_published.
struct Known {
  using Pair = std::pair<std::string, std::string>;  // (type, make)
  std::set<std::string> makes;
  std::set<std::string> models;  // ModelKey(make, code, type)
  // Each vehicle's code and its pair, kept once in `pairs` (a catalogue has
  // far fewer pairs than vehicles).
  std::map<std::string, const Pair*> vehicles;
  std::set<Pair> pairs;
  std::set<std::string> sections;
  PublishedTouch touched;

  const Pair& AddVehicle(const std::string& code, const std::string& type, const std::string& make) {
    const Pair* pair = &*pairs.emplace(type, make).first;
    vehicles[code] = pair;
    return *pair;
  }
};

// The key of a model in Known::models.
std::string ModelKey(const std::string& make, const std::string& code, const std::string& type);

// One data row, with its fields reachable by column name.
class Row {
 public:
  Row(const std::vector<std::string>& header, const std::vector<std::string>& fields)
      : header_(header), fields_(fields) {}
  // The field of `column`, or empty text when the file has no such column.
  const std::string& operator[](std::string_view column) const {
    static const std::string kEmpty;
    for (size_t i = 0; i < header_.size(); ++i)
      if (SameText(header_[i], column)) return fields_[i];
    return kEmpty;
  }

 private:
  const std::vector<std::string>& header_;
  const std::vector<std::string>& fields_;
};

enum class ColumnType { Text, Integer };

struct Column {
  const char* name;
  ColumnType type = ColumnType::Text;
  bool required = true;   // the header must name it
  bool nullable = false;  // an empty field is NULL (integers) or allowed (texts)
};

// Gives the reason a row is refused, or empty text.
using RowCheck = std::function<std::string(const Row&, const Known&)>;
// Records what an accepted row adds.
using RowNote = std::function<void(const Row&, Known&)>;

struct FileKind {
  const char* file;
  const char* table;
  std::vector<Column> columns;
  RowCheck check;
  RowNote note;
};

// The catalogue's files, in the order they are imported.
const std::vector<FileKind>& Kinds();

// A value as the import's messages quote it: 'value'.
std::string Quoted(const std::string& value);

}  // namespace korvan_db
