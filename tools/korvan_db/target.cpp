#include "tools/korvan_db/target.h"

#include "base/text.h"

#include <unistd.h>
#include <vector>

namespace korvan_db {

namespace {

std::string CurrentDir() {
  std::vector<char> buffer(4096);
  if (!getcwd(buffer.data(), buffer.size())) return "./";
  return std::string(buffer.data()) + "/";
}

bool EndsWithNoCase(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && SameText(std::string_view(text).substr(text.size() - end.size()), end);
}

}  // namespace

std::string Absolute(const std::string& path) { return !path.empty() && path[0] == '/' ? path : CurrentDir() + path; }

Target TargetOf(const std::string& arg) {
  Target t;
  if (EndsWithNoCase(arg, ".udl")) {
    // Beside the program, a data link's relative Data Source is relative
    // to the program's folder, which is the data link's own folder.
    std::string path = Absolute(arg);
    t.connection_string = "FILE NAME=" + path;
    t.base_dir = path.substr(0, path.find_last_of('/') + 1);
    t.settings = db::DataLink::ReadFile(path);
  } else if (arg.find('=') != std::string::npos) {
    t.connection_string = arg;
    t.base_dir = CurrentDir();
    t.settings = db::DataLink::Parse(arg);
  } else {
    t.connection_string = "Provider=SQLite;Data Source=\"" + Absolute(arg) + "\"";
    t.base_dir = CurrentDir();
    t.settings = db::DataLink::Parse(t.connection_string);
  }
  return t;
}

}  // namespace korvan_db
