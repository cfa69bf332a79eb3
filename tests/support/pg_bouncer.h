// PgBouncer in transaction mode in front of the tests' PostgreSQL cluster
// (tests/support/test_cluster.h), as docs/scaling.md and bench/scaling run
// it: on a Unix socket in a temporary folder of its own, passing every
// database to the cluster's database of the same name, started by the
// constructor and stopped by the destructor.
#pragma once

#include <string>
#include <vector>

namespace korvan_test {

class PgBouncer {
 public:
  // Whether Debian's pgbouncer is installed here.
  static bool Installed();

  // `users`: the roles that may connect through it (its auth_file; the
  // cluster trusts its socket, and so does PgBouncer). Unless
  // `ignore_options` is false it lets the "options" startup parameter
  // pass, dropping it, as the pages need (docs/scaling.md).
  explicit PgBouncer(const std::vector<std::string>& users, bool ignore_options = true);
  ~PgBouncer();
  PgBouncer(const PgBouncer&) = delete;
  PgBouncer& operator=(const PgBouncer&) = delete;

  // Empty once it listens; otherwise what went wrong.
  const std::string& failure() const { return failure_; }
  // Its socket's folder and port, as a data link's Data Source and Port.
  const std::string& dir() const { return dir_; }
  static const char* Port() { return "6432"; }

 private:
  std::string dir_;
  std::string failure_;
};

}  // namespace korvan_test
