// A list the catalogue gives, read where the database left its texts: the
// faces walk the rows without a copy of each.
#pragma once

#include "db/result_set.h"

#include <cstddef>
#include <string_view>

namespace wizard {

class Rows {
 public:
  explicit Rows(db::ResultSet rows) : rows_(std::move(rows)) {}

  size_t size() const { return rows_.RowCount(); }
  bool empty() const { return size() == 0; }
  // A row's text in a column; "" for null.
  std::string_view Text(size_t row, size_t column = 0) const {
    return rows_.At(row, column).value_or(std::string_view());
  }

  // Walks the first column.
  class Iterator {
   public:
    Iterator(const Rows& rows, size_t row) : rows_(&rows), row_(row) {}
    std::string_view operator*() const { return rows_->Text(row_); }
    Iterator& operator++() {
      ++row_;
      return *this;
    }
    bool operator!=(const Iterator& other) const { return row_ != other.row_; }

   private:
    const Rows* rows_;
    size_t row_;
  };
  Iterator begin() const { return Iterator(*this, 0); }
  Iterator end() const { return Iterator(*this, size()); }

 private:
  db::ResultSet rows_;
};

}  // namespace wizard
