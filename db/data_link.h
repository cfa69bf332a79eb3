// Connection settings: a data link file or a connection string of
// "key=value" pairs separated by ";" (keys without regard to case).
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace db {

class DataLink {
 public:
  // Parses one or more connection lines. Lines that are "[oledb]" or begin
  // with ";" are ignored; a later key replaces an earlier one.
  static DataLink Parse(std::string_view text);

  // Reads a data link file: UTF-8, or UTF-16LE with or without its
  // byte-order mark.
  // Throws DatabaseError naming the file (never its content).
  static DataLink ReadFile(const std::string& path);

  // The setting's value, or empty text. `key` is matched without case.
  std::string Get(std::string_view key) const;

 private:
  std::map<std::string, std::string> settings_;  // lower-case keys
};

// Converts UTF-16LE bytes (without their byte-order mark) to UTF-8.
std::string Utf16LeToUtf8(std::string_view bytes);

}  // namespace db
