#include "tools/korvan_db/check/permissions.h"

#include <grp.h>
#include <pwd.h>
#include <stdexcept>

namespace korvan_db {

User UserNamed(const std::string& name) {
  struct passwd* entry = getpwnam(name.c_str());
  if (!entry) throw std::runtime_error("there is no user " + name + " on this machine; name the web server's with --user");
  User user{name, entry->pw_uid, {}};
  int count = 64;
  user.groups.resize(static_cast<size_t>(count));
  if (getgrouplist(name.c_str(), entry->pw_gid, user.groups.data(), &count) < 0) {
    user.groups.resize(static_cast<size_t>(count));
    getgrouplist(name.c_str(), entry->pw_gid, user.groups.data(), &count);
  }
  user.groups.resize(static_cast<size_t>(count));
  return user;
}

int Granted(const User& user, const struct stat& info) {
  if (info.st_uid == user.uid) return (info.st_mode >> 6) & 7;
  for (gid_t g : user.groups)
    if (g == info.st_gid) return (info.st_mode >> 3) & 7;
  return info.st_mode & 7;
}

const char* ClassOf(const User& user, const struct stat& info) {
  if (info.st_uid == user.uid) return "u";
  for (gid_t g : user.groups)
    if (g == info.st_gid) return "g";
  return "o";
}

Reach ReachOf(const User& user, const std::string& path, int want) {
  Reach reach;
  struct stat info;
  reach.exists = stat(path.c_str(), &info) == 0;
  if (user.uid == 0) {
    reach.allowed = reach.exists;
    return reach;
  }
  for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
    const std::string folder = path.substr(0, at);
    struct stat above;
    if (stat(folder.c_str(), &above) != 0) break;
    if ((Granted(user, above) & 1) == 0) {
      reach.blocking_folder = folder;
      reach.blocking_class = ClassOf(user, above);
      break;
    }
  }
  reach.allowed = reach.exists && reach.blocking_folder.empty() && (Granted(user, info) & want) == want;
  return reach;
}

}  // namespace korvan_db
