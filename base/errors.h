// Error kinds of the program. Every error that ends a request derives from
// KorvanError; its KindName() is the name the fallback error page shows.
#pragma once

#include <stdexcept>
#include <string>

class KorvanError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  virtual const char* KindName() const noexcept = 0;
};

// A text that the text-to-integer rule refuses.
class ConvertError : public KorvanError {
 public:
  using KorvanError::KorvanError;
  const char* KindName() const noexcept override { return "ConvertError"; }
};

// A malformed %-escape in a query or content field.
class DecodeError : public KorvanError {
 public:
  using KorvanError::KorvanError;
  const char* KindName() const noexcept override { return "DecodeError"; }
};

// A file that exists but cannot be opened or read.
class InOutError : public KorvanError {
 public:
  using KorvanError::KorvanError;
  const char* KindName() const noexcept override { return "InOutError"; }
};

// Any failure of the database layer: connection, statement, missing column.
// The message is what pages show: the backend's own message where the
// backend gave one. The category says what kind of failure it was, the same
// for every backend; each backend maps its own codes onto it.
class DatabaseError : public KorvanError {
 public:
  enum class Category {
    Other,
    Busy,           // another connection holds a lock that was not freed in time
    MissingObject,  // no such table, column, procedure or function
    Connection,     // the database cannot be reached or opened, or the link broke
    Timeout,        // the statement ran too long and was cancelled
  };
  explicit DatabaseError(const std::string& message, Category category = Category::Other)
      : KorvanError(message), category_(category) {}
  const char* KindName() const noexcept override { return "DatabaseError"; }
  Category category() const noexcept { return category_; }

 private:
  Category category_;
};
