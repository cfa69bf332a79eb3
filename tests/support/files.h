// Whole files as the tests read and write them: their bytes, with no
// translation of line ends or encodings.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace korvan_test {

// The bytes of the file at `path`; "" when it cannot be read.
inline std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Makes `content` the whole of the file at `path`, with the folders it
// lies in.
inline void WriteFileBytes(const std::string& path, const std::string& content) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent);
  std::ofstream(path, std::ios::binary) << content;
}

}  // namespace korvan_test
