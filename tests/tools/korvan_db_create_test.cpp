// korvan-db create and upgrade: the schema made, refused over an existing one,
// a schema file's statements run as written and a fault put down to its
// line; an earlier database brought up to date, its rows and own procedure
// bodies kept.
#include "tests/tools/korvan_db_fixture.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

namespace korvan_db_test {
namespace {

TEST_F(SqliteFileTest, CreateMakesTheSchemaAndRefusesAnExistingFile) {
  // The pages' four, the API's counter and the value history.
  EXPECT_EQ(Value("SELECT count(*) FROM kv_procedure"), "6");
  EXPECT_EQ(Value("PRAGMA journal_mode"), "wal");
  std::string before = ReadFileBytes(db());
  ToolResult again = Tool({"create"});
  EXPECT_EQ(again.exit_code, 1);
  EXPECT_NE(again.err.find("exists already"), std::string::npos) << again.err;
  EXPECT_EQ(ReadFileBytes(db()), before);
}

// On a server the database is there before create: create refuses one
// that holds the schema's tables, and changes nothing of it.
TEST_P(KorvanDbTest, CreateRefusesADatabaseThatHasTheSchema) {
  ASSERT_EQ(Tool({"import", Catalogue("good").string()}).exit_code, 0);
  const std::string rows = Dump(), schema = Schema();
  ToolResult again = Tool({"create"});
  EXPECT_EQ(again.exit_code, 1);
  EXPECT_NE(again.err.find(postgres() ? "has the tables make, VehicleModel, Vehicle," : "exists already"),
            std::string::npos)
      << again.err;
  EXPECT_EQ(Dump(), rows);
  EXPECT_EQ(Schema(), schema);
  // The procedures are there: the pages' four, the API's counter and the
  // value history.
  EXPECT_EQ(Value(postgres() ? "SELECT count(*) FROM pg_proc WHERE proname IN ('kv_updatecounter', 'kv_getmileage', "
                               "'kv_getexactrange', 'getestimatedtradeandretail', 'kv_updatecounterapi', "
                               "'getvaluehistory')"
                             : "SELECT count(*) FROM kv_procedure"),
            "6");
}

TEST_P(KorvanDbTest, ASchemaThatFailsNamesTheLine) {
  // Each in its backend's words: a ";" in a comment or a quoted name ends
  // no statement.
  WriteFileBytes(dir_ / "broken.sql", postgres() ? "CREATE TABLE a (x integer);\n-- a comment; with a semicolon\n"
                                         "CREATE TABLE \"b;c\" (y text DEFAULT 'd;e');\nCREATE TABLE a (z integer);\n"
                                       : "CREATE TABLE a (x);\n-- a comment; with a semicolon\n"
                                         "CREATE TABLE 'b;c' (y);\nCREATE TABLE a (z);\n");
  std::string other = NewDatabase("other");
  ToolResult result = Run({other, "create", (dir_ / "broken.sql").string()});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_NE(result.err.find(postgres() ? "broken.sql:4: relation \"a\" already exists"
                                       : "broken.sql:4: table a already exists"),
            std::string::npos)
      << result.err;
  // A SQLite file that the schema could not fill is not left behind.
  if (!postgres()) {
    EXPECT_FALSE(fs::exists(other));
  }
}

TEST_P(KorvanDbTest, TriggersInASchemaKeepTheirBodies) {
  // A ";" inside a trigger's body, in a quoted text, or after a CASE's END
  // does not end the trigger; nor, on PostgreSQL, one inside a function's
  // dollar-quoted body, nor "$1" inside it.
  WriteFileBytes(dir_ / "triggers.sql",
       postgres() ? "CREATE TABLE a (x integer);\nCREATE TABLE log (y text);\n"
                    "CREATE FUNCTION a_log() RETURNS trigger LANGUAGE plpgsql AS $body$\n"
                    "BEGIN\n"
                    "  INSERT INTO log VALUES (CASE WHEN NEW.x > 1 THEN 'big; END' ELSE 'small' END);\n"
                    "  INSERT INTO log VALUES ($$again$$ || ';');\n"
                    "  RETURN NEW;\n"
                    "END\n"
                    "$body$;\n"
                    "CREATE TRIGGER a_log AFTER INSERT ON a FOR EACH ROW EXECUTE FUNCTION a_log();\n"
                    "CREATE FUNCTION twice(integer) RETURNS integer LANGUAGE sql AS 'SELECT $1 * 2';\n"
                    "INSERT INTO a VALUES (twice(1));\n"
                  : "CREATE TABLE a (x);\nCREATE TABLE log (y);\n"
                    "CREATE TRIGGER a_log AFTER INSERT ON a BEGIN\n"
                    "  INSERT INTO log VALUES (CASE WHEN new.x > 1 THEN 'big; END' ELSE 'small' END);\n"
                    "  INSERT INTO log VALUES ('again;');\n"
                    "END;\n"
                    "INSERT INTO a VALUES (2);\n");
  std::string other = NewDatabase("other");
  ToolResult result = Run({other, "create", (dir_ / "triggers.sql").string()});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(Rows("SELECT y FROM log ORDER BY y", other), "again;|big; END");
}

// A database made before the value history: the upgrade adds its
// procedure, which then values the catalogue's periods.
TEST_P(KorvanDbTest, UpgradeAddsTheValueHistoryToADatabaseMadeBeforeIt) {
  const std::string exists = postgres() ? "SELECT count(*) FROM pg_proc WHERE proname = 'getvaluehistory'"
                                        : "SELECT count(*) FROM kv_procedure WHERE name = 'GetValueHistory'";
  Value(postgres() ? "DROP FUNCTION GetValueHistory(text, text, text, text, text)"
                   : "DELETE FROM kv_procedure WHERE name = 'GetValueHistory'");
  ASSERT_EQ(Value(exists), "0");
  ToolResult result = Tool({"upgrade"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(Value(exists), "1");
  if (postgres()) {
    Value("INSERT INTO VehicleValue VALUES ('ABC0001', 2020, 2025, 6, 1001, 1201), "
          "('ABC0001', 2020, 2026, 1, 2000, 3000)");
    EXPECT_EQ(Rows("SELECT * FROM GetValueHistory('ABC0001', '2020', 'XX', '', '36')"),
              "2025|6|951.00|1051.00|1141.00|1261.00|2026|1|1900.00|2100.00|2850.00|3150.00");
  }
}

TEST_P(KorvanDbTest, UpgradeBringsADatabaseOfAnEarlierSchemaUpToDate) {
  ASSERT_EQ(Tool({"import", Catalogue("good").string()}).exit_code, 0);
  // What a database made before the table of published makes looks like,
  // with a procedure body of the operator's own.
  // What a database made before the table of published makes looks like,
  // with a procedure body of the operator's own.
  const std::string own_body = postgres() ? "UPDATE kv_Client SET HitCount = HitCount + 2 WHERE ID = $1::bigint"
                                          : "UPDATE kv_Client SET HitCount = HitCount + 2 WHERE ID = ?1";
  const std::string body = postgres() ? "SELECT prosrc FROM pg_proc WHERE proname = 'kv_updatecounter'"
                                      : "SELECT body FROM kv_procedure WHERE name = 'KV_UpdateCounter'";
  if (postgres()) {
    EXPECT_EQ(Value("DROP TABLE make_published; DROP INDEX Vehicle_by_make; "
                    "DROP FUNCTION make_published_on_vehicle, make_published_on_section_entry, make_published_on_make, "
                    "make_published_on_all, make_published_rebuild, make_published_refresh, make_published_deferred CASCADE; "
                    "CREATE OR REPLACE FUNCTION KV_UpdateCounter(text) RETURNS SETOF void LANGUAGE sql AS '" +
                    own_body + "'"),
              "");
  } else {
    std::string older = Value(
        "SELECT group_concat('DROP ' || type || ' IF EXISTS ' || name, ';') FROM sqlite_schema "
        "WHERE type IN ('trigger', 'view', 'table') AND name LIKE 'make_%' OR name = 'Vehicle_by_make'");
    older += ";UPDATE kv_procedure SET body = '" + own_body + "' WHERE name = 'KV_UpdateCounter';";
    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open_v2(db().c_str(), &handle, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(handle, older.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(handle);
    sqlite3_close(handle);
  }
  std::string before = Dump();

  for (int run = 0; run < 2; ++run) {
    ToolResult result = Tool({"upgrade"});
    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(Dump(), before);
    EXPECT_EQ(Rows("SELECT Type_Code || code || name FROM make_published ORDER BY 1"), "AABCAlpha");
    EXPECT_EQ(Value(body), own_body);
  }
  // The triggers came with it.
  Value("INSERT INTO Vehicle_PublicationSection VALUES ('DEF0001', 'B')");
  EXPECT_EQ(Rows("SELECT Type_Code || code || name FROM make_published ORDER BY 1"), "AABCAlpha|BDEFDelta");
}

// A database made before the history told the API's hits apart: the
// report says the share is unknown instead of showing none; the upgrade
// adds the API's counter, and its hits from then on are told apart.
TEST_P(KorvanDbTest, UpgradeAddsTheApisShareToAnEarlierDatabase) {
  ASSERT_EQ(Tool({"client", "Acme"}).exit_code, 0);
  Value("UPDATE kv_Client SET HitCount = HitCount + 1 WHERE ID = 1");
  if (postgres()) {
    Value("DROP FUNCTION KV_UpdateCounterApi(text)");
  } else {
    Value("DELETE FROM kv_procedure WHERE name = 'KV_UpdateCounterApi'");
    Value("DROP VIEW kv_api_hit");
  }
  Value("DROP TABLE kv_ApiHitDay");
  const std::vector<std::string> today = {"report", "--by", "day", "--from", Value(postgres() ? "SELECT CAST(now() AT TIME ZONE 'UTC' AS date)" : "SELECT date('now')")};
  ToolResult before = Tool(today);
  ASSERT_EQ(before.exit_code, 0) << before.err;
  EXPECT_NE(before.out.find("The API's share is unknown"), std::string::npos) << before.out;
  EXPECT_EQ(before.out.find("API 0 %"), std::string::npos) << before.out;
  const std::string page = (dir_ / "report.html").string();
  std::vector<std::string> html_command = today;
  html_command.insert(html_command.end(), {"--html", page});
  ASSERT_EQ(Tool(html_command).exit_code, 0);
  EXPECT_NE(ReadFileBytes(page).find("<h2>1 Acme: 1 hits</h2>"), std::string::npos);
  EXPECT_EQ(ReadFileBytes(page).find("<th>API</th>"), std::string::npos);

  ToolResult upgrade = Tool({"upgrade"});
  ASSERT_EQ(upgrade.exit_code, 0) << upgrade.err;
  Value(postgres() ? "SELECT count(*) FROM KV_UpdateCounterApi('1')" : "INSERT INTO kv_api_hit (ClientID) VALUES (1)");
  EXPECT_EQ(Value("SELECT HitCount FROM kv_Client WHERE ID = 1"), "2");
  ToolResult after = Tool(today);
  ASSERT_EQ(after.exit_code, 0) << after.err;
  EXPECT_EQ(after.out.find("unknown"), std::string::npos) << after.out;
  EXPECT_NE(after.out.find("API 50 %"), std::string::npos) << after.out;
}

// A database made before the hit history: the report says how to get
// one, and once upgraded every hit is counted by day as by the counter.
TEST_P(KorvanDbTest, UpgradeAddsTheHitHistoryToAnOlderDatabase) {
  ASSERT_EQ(Tool({"client", "Acme"}).exit_code, 0);
  Value(postgres() ? "DROP FUNCTION kv_hit_day CASCADE" : "DROP TRIGGER kv_hit_day");
  Value("DROP TABLE kv_HitDay");
  ToolResult before = Tool({"report"});
  EXPECT_EQ(before.exit_code, 1);
  EXPECT_NE(before.err.find("korvan-db upgrade adds it"), std::string::npos) << before.err;
  ASSERT_EQ(Tool({"upgrade"}).exit_code, 0);
  for (int hit = 0; hit < 2; ++hit) Value("UPDATE kv_Client SET HitCount = HitCount + 1 WHERE ID = 1");
  ToolResult after = Tool({"report", "--csv", "--by", "day", "--from", "2000-01-01"});
  ASSERT_EQ(after.exit_code, 0) << after.err;
  EXPECT_NE(after.out.find("1,Acme,total,2,\r\n"), std::string::npos) << after.out.substr(after.out.size() - 200);
  EXPECT_EQ(Value("SELECT HitCount FROM kv_Client WHERE ID = 1"), "2");
}

// A database whose hit history counted queued hits on the day they ran:
// upgrade makes its trigger anew, and the database then has the schema's
// shape. The day the trigger takes is kv_hit_queued_day's while it holds
// one (the connection that runs the queue sets it in its transaction),
// today's otherwise.
TEST_F(SqliteFileTest, UpgradeReplacesTheHitHistorysTrigger) {
  ASSERT_EQ(Tool({"client", "Acme"}).exit_code, 0);
  const std::string schema = Schema();
  Value("DROP TRIGGER kv_hit_day");
  Value("DROP TABLE kv_hit_queued_day");
  Value("CREATE TRIGGER kv_hit_day AFTER UPDATE OF HitCount ON kv_Client WHEN NEW.HitCount > OLD.HitCount BEGIN "
        "INSERT INTO kv_HitDay (ClientID, Day, Hits) VALUES (NEW.ID, date('now'), NEW.HitCount - OLD.HitCount) "
        "ON CONFLICT (ClientID, Day) DO UPDATE SET Hits = Hits + excluded.Hits; END");
  ToolResult upgrade = Tool({"upgrade"});
  ASSERT_EQ(upgrade.exit_code, 0) << upgrade.err;
  EXPECT_EQ(Schema(), schema);
  const std::string count = "UPDATE kv_Client SET HitCount = HitCount + 1 WHERE ID = 1";
  Value("INSERT INTO kv_hit_queued_day (Day) VALUES ('2000-03-01')");
  Value(count);
  Value(count);
  Value("DELETE FROM kv_hit_queued_day");
  Value(count);
  EXPECT_EQ(Rows("SELECT Day, Hits FROM kv_HitDay ORDER BY Day"), "2000-03-01|2|" + Value("SELECT date('now')") + "|1");
}

}  // namespace
}  // namespace korvan_db_test
