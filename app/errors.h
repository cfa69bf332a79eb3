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
class DatabaseError : public KorvanError {
 public:
  using KorvanError::KorvanError;
  const char* KindName() const noexcept override { return "DatabaseError"; }
};
