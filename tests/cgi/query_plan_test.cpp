// Every statement the pages run, and every procedure body, reaches the big
// tables through an index: its query plan holds no full scan of make,
// Vehicle, VehicleValue or Vehicle_PublicationSection, so no page grows
// slower as the catalogue grows.
#include "db/sqlite/sqlite_backend.h"
#include "tests/support/cgi_site.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <set>

namespace korvan_test {
namespace {

// What a plan may scan: the statements' own common table expressions and
// subqueries in FROM ("(subquery-N)"), a constant row, and the small client
// table (the client name is a LIKE pattern, which no index serves).
const std::set<std::string> kMayScan = {"CONSTANT ROW", "period", "p", "years", "this", "codes", "fixed", "cases",
                                        "factor",       "base",   "adjusted", "percents", "ranges", "kv_Client"};

// The lines of the plan of `sql` that scan something not in kMayScan.
std::vector<std::string> FullScans(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* stmt = nullptr;
  std::vector<std::string> scans;
  if (sqlite3_prepare_v2(db, ("EXPLAIN QUERY PLAN " + sql).c_str(), -1, &stmt, nullptr) != SQLITE_OK)
    return {std::string("cannot prepare: ") + sqlite3_errmsg(db)};
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    std::string detail = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 3));
    if (detail.rfind("SCAN ", 0) != 0) continue;
    // "SCAN CONSTANT ROW", or "SCAN <table or alias> [USING ...]".
    std::string what = detail.rfind("SCAN CONSTANT ROW", 0) == 0 ? "CONSTANT ROW"
                                                                  : detail.substr(5, detail.find(' ', 5) - 5);
    if (!kMayScan.count(what) && what.rfind("(subquery-", 0) != 0) scans.push_back(detail);
  }
  sqlite3_finalize(stmt);
  return scans;
}

TEST(QueryPlans, NoStatementOrProcedureScansACatalogueTable) {
  Site site;
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(site.db_path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  for (int id = 0; id <= static_cast<int>(db::kLastStatement); ++id) {
    std::string sql = db::SqliteStatementText(static_cast<db::Statement>(id));
    EXPECT_EQ(FullScans(db, sql), std::vector<std::string>{}) << "statement " << id << ": " << sql;
  }
  sqlite3_stmt* bodies = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT name, body FROM kv_procedure", -1, &bodies, nullptr), SQLITE_OK);
  int procedures = 0;
  for (; sqlite3_step(bodies) == SQLITE_ROW; ++procedures) {
    std::string name = reinterpret_cast<const char*>(sqlite3_column_text(bodies, 0));
    std::string body = reinterpret_cast<const char*>(sqlite3_column_text(bodies, 1));
    EXPECT_EQ(FullScans(db, body), std::vector<std::string>{}) << name;
  }
  sqlite3_finalize(bodies);
  sqlite3_close(db);
  EXPECT_EQ(procedures, 5);
}

}  // namespace
}  // namespace korvan_test
