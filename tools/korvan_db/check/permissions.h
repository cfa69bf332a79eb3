// The permission model of the site check: the web server's user, and what
// the kernel lets it do to a file or folder, and through the folders above
// it.
#pragma once

#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace korvan_db {

// The web server's user, as the kernel will judge its access.
struct User {
  std::string name;
  uid_t uid = 0;
  std::vector<gid_t> groups;
};

// The user of that name and its groups; no such user is an error
// (std::runtime_error) that says how to name another.
User UserNamed(const std::string& name);

// What the kernel grants `user` on a file or folder of `info`, as the bits
// 4 read, 2 write, 1 search or run.
int Granted(const User& user, const struct stat& info);

// The class of chmod that speaks for `user` on a file of `info`.
const char* ClassOf(const User& user, const struct stat& info);

// How `user` meets `path`: the first folder above it that the user may not
// search (empty when every one lets it through), and whether the path
// itself, as it exists, grants what `want` asks (4 read, 2 write, 1 search
// or run).
struct Reach {
  std::string blocking_folder;
  std::string blocking_class;  // chmod's class for the user on that folder
  bool exists = false;
  bool allowed = false;
};

Reach ReachOf(const User& user, const std::string& path, int want);

}  // namespace korvan_db
