// korvan-db's SQL as the backends write it: each backend's placeholder
// form, and the statements built from it, where a mark numbered wrong
// binds a value to the wrong column.
#include "base/errors.h"
#include "db/operator_sql.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct MarksCase {
  const char* provider;  // as a data link may spell it
  size_t count, first;
  const char* marks;
};

TEST(OperatorSql, EachBackendWritesItsOwnPlaceholders) {
  const MarksCase cases[] = {
      {"SQLite", 3, 1, "?1, ?2, ?3"},
      {"sqlite", 1, 12, "?12"},
      {"PostgreSQL", 2, 5, "$5, $6"},
      {"POSTGRESQL", 1, 1, "$1"},
      {"SQLite", 0, 1, ""},
  };
  for (const MarksCase& c : cases) {
    const db::OperatorSql& sql = db::OperatorSqlOf(c.provider);
    EXPECT_EQ(sql.Marks(c.count, c.first), c.marks) << c.provider << " " << c.count << " from " << c.first;
    if (c.count == 1) {
      EXPECT_EQ(sql.Mark(c.first), c.marks) << c.provider;
    }
  }
}

TEST(OperatorSql, RefreshOfPublishedMakesBindsEachTypeWithItsMake) {
  const struct {
    const char* provider;
    const char* refresh_of_two;
  } cases[] = {
      {"SQLite", "INSERT INTO make_refresh (t, c) VALUES (?1, ?2), (?3, ?4)"},
      {"PostgreSQL",
       "SELECT make_published_refresh(CAST(ARRAY[$1, $3] AS text[]), CAST(ARRAY[$2, $4] AS text[]))"},
  };
  for (const auto& c : cases) EXPECT_EQ(db::OperatorSqlOf(c.provider).published_refresh(2), c.refresh_of_two);
}

TEST(OperatorSql, UnknownProviderIsRefusedAsTheConnectionRefusesIt) {
  try {
    db::OperatorSqlOf("Oracle");
    FAIL() << "no SQL for a provider without a backend";
  } catch (const DatabaseError& e) {
    EXPECT_EQ(std::string(e.what()),
              "The data link names the provider 'Oracle', which this program does not support; supported providers: "
              "SQLite, PostgreSQL");
  }
}

}  // namespace
