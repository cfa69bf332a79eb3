// The database layer over a real database made from the schema: a SQLite
// file, and a PostgreSQL database when the tests are given a cluster.
#include "base/errors.h"
#include "db/connection.h"
#include "db/query.h"
#include "tests/support/cgi_site.h"
#include "tests/support/client_row.h"

#include <gtest/gtest.h>

#include <memory>
#include <sys/wait.h>
#include <unistd.h>

namespace korvan_test {
namespace {

class Database : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    KORVAN_SKIP_UNLESS_READY(SiteKind(Build::First, GetParam()));
    site_ = std::make_unique<Site>(SiteKind(Build::First, GetParam()));
    site_->Sql(ClientRow(ClientSpec(5, "Counted")));
    connection_.SetConnectionString(site_->Link());
    connection_.Open(site_->dir() + "/");
  }
  std::unique_ptr<Site> site_;
  db::Connection connection_;
};

TEST_P(Database, ParallelProcessesBumpingTheCounterNeverLoseAHitOrFail) {
  constexpr int kProcesses = 8, kBumps = 40;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    pid_t pid = fork();
    if (pid == 0) {
      int failures = 0;
      for (int i = 0; i < kBumps; ++i) {
        try {
          // One connection per bump, as one request per process does.
          db::Connection connection;
          connection.SetConnectionString("FILE NAME=Dev2.udl");
          connection.Open(site_->dir() + "/");
          db::Query query(connection);
          query.SetProcedure("KV_UpdateCounter");
          query.AddInteger(5);
          query.ExecSQL();
        } catch (const std::exception&) {
          ++failures;
        }
      }
      _exit(failures == 0 ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(site_->SqlValue("SELECT HitCount FROM kv_Client WHERE ID = 5"), std::to_string(kProcesses * kBumps));
  if (GetParam() == Backend::Sqlite) {
    EXPECT_EQ(site_->SqlValue("PRAGMA journal_mode"), "wal");
  }
}

TEST_P(Database, ColumnsReadByNameWithNullAsEmptyZeroAndFalse) {
  // PostgreSQL's flag columns take integers only.
  site_->Sql("INSERT INTO kv_Client (ID, Name, Title, Logo, QQLogo) VALUES (6, NULL, NULL, NULL, " +
             site_->Either("'true'", "1") + ");");
  db::Query query(connection_);
  query.SetStatement(db::Statement::ClientById);
  query.AddInteger(6);
  query.Open();
  ASSERT_EQ(query.RecordCount(), 1);
  EXPECT_EQ(query.AsString("name"), "");
  EXPECT_EQ(query.AsInteger("id"), 6);
  EXPECT_FALSE(query.AsBoolean("Logo"));
  EXPECT_TRUE(query.AsBoolean("QQLogo"));
  EXPECT_TRUE(query.IsNull("Title"));
  EXPECT_THROW(query.AsString("NoSuchColumn"), DatabaseError);
  query.Next();
  EXPECT_TRUE(query.Eof());
  EXPECT_EQ(query.AsString("Name"), "");  // past the last row
}

TEST_P(Database, BooleansReadInTheFormsOfEveryBackend) {
  struct Case {
    const char* value;  // an SQL expression
    bool want;
  };
  const Case cases[] = {
      {"1", true},        {"0", false},       {"-3", true},     {"NULL", false},   {"''", false},
      {"'true'", true},   {"'FALSE'", false}, {"'t'", true},    {"'f'", false},    {"'T'", true},
  };
  for (const Case& c : cases) {
    db::Query query(connection_);
    query.SetSql(std::string("SELECT ") + c.value + " AS Flag");
    query.Open();
    EXPECT_EQ(query.AsBoolean("flag"), c.want) << c.value;
  }
  for (const char* refused : {"'yes'", "'tf'", "'1.5'"}) {
    db::Query query(connection_);
    query.SetSql(std::string("SELECT ") + refused + " AS Flag");
    query.Open();
    EXPECT_THROW(query.AsBoolean("Flag"), DatabaseError) << refused;
  }
}

TEST_P(Database, AWrongNumberOfParametersIsAnErrorNeverANull) {
  struct Case {
    const char* name;
    std::vector<std::string> values;
    std::string message;  // "" when the statement runs
  };
  // Each backend words the refusal its own way.
  auto refusal = [&](int given) {
    const std::string n = std::to_string(given);
    return site_->Either("The statement takes 1 parameters but was given " + n,
                         "bind message supplies " + n + " parameters, but prepared statement \"\" requires 1");
  };
  const Case cases[] = {
      {"none for one", {}, refusal(0)},
      {"two for one", {"AAA", "BBB"}, refusal(2)},
      {"one for one", {"Alpha"}, ""},
  };
  site_->Sql("INSERT INTO make VALUES ('AAA', 'Alpha');");
  for (const Case& c : cases) {
    db::Query query(connection_);
    query.SetStatement(db::Statement::MakeCode);
    for (const std::string& value : c.values) query.AddText(value);
    if (c.message.empty()) {
      query.Open();
      EXPECT_EQ(query.AsString("code"), "AAA") << c.name;
      continue;
    }
    try {
      query.Open();
      ADD_FAILURE() << c.name << ": ran";
    } catch (const DatabaseError& e) {
      EXPECT_EQ(e.what(), c.message) << c.name;
    }
  }
  // A procedure's body counts the same.
  db::Query call(connection_);
  call.SetProcedure("KV_UpdateCounter");
  EXPECT_THROW(call.ExecSQL(), DatabaseError);
  EXPECT_EQ(site_->SqlValue("SELECT HitCount FROM kv_Client WHERE ID = 5"), "0");
}

TEST_P(Database, ErrorsCarryTheirCategory) {
  struct Case {
    const char* name;
    std::string sql;
    DatabaseError::Category want;
  };
  const Case cases[] = {
      {"missing table", "SELECT * FROM no_such_table", DatabaseError::Category::MissingObject},
      {"missing column", "SELECT no_such_column FROM make", DatabaseError::Category::MissingObject},
      {"syntax", "SELEC 1", DatabaseError::Category::Other},
  };
  for (const Case& c : cases) {
    db::Query query(connection_);
    query.SetSql(c.sql);
    try {
      query.Open();
      ADD_FAILURE() << c.name << ": ran";
    } catch (const DatabaseError& e) {
      EXPECT_EQ(e.category(), c.want) << c.name << ": " << e.what();
    }
  }
  db::Query call(connection_);
  call.SetProcedure("KV_NoSuchThing");
  try {
    call.Open();
    ADD_FAILURE() << "called";
  } catch (const DatabaseError& e) {
    EXPECT_EQ(e.category(), DatabaseError::Category::MissingObject);
  }
}

TEST_P(Database, AnUnknownProcedureIsAnError) {
  db::Query query(connection_);
  query.SetProcedure("KV_NoSuchThing");
  try {
    query.Open();
    FAIL();
  } catch (const DatabaseError& e) {
    EXPECT_STREQ(e.what(), "Could not find stored procedure 'KV_NoSuchThing'");
  }
}

TEST_P(Database, ValuesAreBoundNotPasted) {
  db::Query query(connection_);
  query.SetStatement(db::Statement::MakeCode);
  query.AddText("x' OR '1'='1");
  site_->Sql("INSERT INTO make VALUES ('AAA', 'Alpha');");
  query.Open();
  EXPECT_EQ(query.RecordCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(EveryBackend, Database, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const ::testing::TestParamInfo<Backend>& row) { return BackendName(row.param); });

}  // namespace
}  // namespace korvan_test
