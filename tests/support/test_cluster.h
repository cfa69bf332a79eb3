// The PostgreSQL cluster that the tests are given: KORVAN_TEST_PGHOST (a
// socket folder or a host), with KORVAN_TEST_PGPORT and KORVAN_TEST_PGUSER
// optional. Without a host the PostgreSQL cases are skipped. Shared by the
// whole-process tests and korvan-db's.
#pragma once

#include <cstdlib>
#include <string>

namespace korvan_test {

inline std::string EnvOr(const char* name, const std::string& fallback = "") {
  const char* value = std::getenv(name);
  return value && *value ? value : fallback;
}

inline std::string PgHost() { return EnvOr("KORVAN_TEST_PGHOST"); }
inline std::string PgPort() { return EnvOr("KORVAN_TEST_PGPORT", "5432"); }
inline std::string PgUser() { return EnvOr("KORVAN_TEST_PGUSER", EnvOr("PGUSER", "postgres")); }

// A connection line for `database` on the cluster, as `user`.
inline std::string PgLink(const std::string& database, const std::string& user = PgUser()) {
  return "Provider=PostgreSQL;Data Source=" + PgHost() + ";Port=" + PgPort() + ";Initial Catalog=" + database +
         ";User ID=" + user;
}

// The role that the pages of a PostgreSQL test site connect as: it has the
// rights docs/postgresql.md gives the pages' role, and no more. The tests'
// own statements and korvan-db connect as the cluster's user.
inline const char* PagesRole() { return "korvan_web"; }

// `text` as one word of a shell command line.
inline std::string ShellQuoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace korvan_test
