#include "tests/support/pg_bouncer.h"

#include "tests/support/files.h"
#include "tests/support/test_cluster.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace korvan_test {

namespace {

constexpr const char* kPgBouncer = "/usr/sbin/pgbouncer";

pid_t PidIn(const std::string& pidfile) {
  std::ifstream in(pidfile);
  long pid = 0;
  return in >> pid && pid > 1 ? static_cast<pid_t>(pid) : -1;
}

std::string Tail(const std::string& path) {
  const std::string all = ReadFileBytes(path);
  return all.size() > 2000 ? all.substr(all.size() - 2000) : all;
}

// Whether the process runs: a daemon's end leaves a zombie until whoever
// adopted it reaps it, which may take long.
bool Running(pid_t pid) {
  if (kill(pid, 0) != 0) return false;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const size_t end = line.rfind(')');
  return end == std::string::npos || line.compare(end, 3, ") Z") != 0;
}

}  // namespace

bool PgBouncer::Installed() { return access(kPgBouncer, X_OK) == 0; }

PgBouncer::PgBouncer(const std::vector<std::string>& users, bool ignore_options) {
  char pattern[] = "/tmp/korvan-bouncer-XXXXXX";
  dir_ = mkdtemp(pattern);
  // The pages may run as nobody: they must reach the socket.
  chmod(dir_.c_str(), 0755);
  {
    // The module sends the pages' statement timeout in the "options"
    // startup parameter, which PgBouncer refuses unless told to ignore it.
    std::ofstream ini(dir_ + "/pgbouncer.ini");
    ini << "[databases]\n* = host=" << PgHost() << " port=" << PgPort() << "\n"
        << "[pgbouncer]\nlisten_addr =\nlisten_port = " << Port() << "\nunix_socket_dir = " << dir_ << "\n"
        << "auth_type = trust\nauth_file = " << dir_ << "/users.txt\npool_mode = transaction\n"
        << "default_pool_size = 4\n" << (ignore_options ? "ignore_startup_parameters = options\n" : "")
        << "logfile = " << dir_ << "/pgbouncer.log\npidfile = " << dir_ << "/pgbouncer.pid\n";
    std::ofstream auth(dir_ + "/users.txt");
    for (const std::string& user : users) auth << '"' << user << "\" \"\"\n";
  }
  std::string command = std::string(kPgBouncer) + " -d -q " + ShellQuoted(dir_ + "/pgbouncer.ini");
  if (geteuid() == 0) {
    // PgBouncer will not run as root: the cluster's own user runs it.
    struct passwd* postgres = getpwnam("postgres");
    if (!postgres) {
      failure_ = "no user postgres to run pgbouncer as";
      return;
    }
    for (const auto& entry : fs::recursive_directory_iterator(dir_))
      if (chown(entry.path().c_str(), postgres->pw_uid, postgres->pw_gid) != 0) break;
    if (chown(dir_.c_str(), postgres->pw_uid, postgres->pw_gid) != 0) {
      failure_ = "cannot hand " + dir_ + " to postgres";
      return;
    }
    command = "runuser -u postgres -- " + command;
  }
  if (std::system(command.c_str()) != 0) {
    failure_ = "pgbouncer did not start: " + Tail(dir_ + "/pgbouncer.log");
    return;
  }
  const std::string socket = dir_ + "/.s.PGSQL." + Port();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (access(socket.c_str(), F_OK) != 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (access(socket.c_str(), F_OK) != 0) failure_ = "pgbouncer does not listen: " + Tail(dir_ + "/pgbouncer.log");
}

PgBouncer::~PgBouncer() {
  const pid_t pid = PidIn(dir_ + "/pgbouncer.pid");
  if (pid > 0 && kill(pid, SIGTERM) == 0) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Running(pid) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::error_code ignored;
  fs::remove_all(dir_, ignored);
}

}  // namespace korvan_test
