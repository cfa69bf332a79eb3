// What a client's page options may hold, and the columns that an upgrade
// reads from a schema's CREATE TABLE: the rules by tables of cases.
#include "db/sql_script.h"
#include "wizard/page_options.h"

#include <gtest/gtest.h>

namespace {

TEST(FrameAncestors, TakesSelfNoneAloneAndSchemeAndHostSources) {
  for (const char* good : {"'self'", "'none'", "https://dealer.example", "http://127.0.0.1:8080",
                           "https://*.dealer.example:8443", "https://dealer.example/", "https://dealer.example:*",
                           "https://*", "'self'   https://a.example\thttps://b.example", "  https://a.example  "})
    EXPECT_EQ(wizard::FrameAncestorsFault(good), "") << good;
}

TEST(FrameAncestors, RefusesWhatAHeaderCannotCarryOrABrowserWouldReadOtherwise) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "names no source"},
      {" \t ", "names no source"},
      {"https://a.example; script-src *", "\";\""},
      {"https://a.example,https://b.example", "\",\""},
      {"https://a.example\r\nSet-Cookie: x=1", "control character"},
      {"https://a.example\n", "control character"},
      {"https://d\xc3\xa9" "aler.example", "beyond ASCII"},
      {"'none' 'self'", "'none' stands alone"},
      {"https://a.example 'none'", "'none' stands alone"},
      {"*", "the source * is not"},
      {"dealer.example", "the source dealer.example is not"},
      {"https:", "is not"},
      {"ftp://dealer.example", "is not"},
      {"'unsafe-inline'", "is not"},
      {"\"https://a.example\"", "is not"},
      {"https://dealer.example/path", "is not"},
      {"https://dealer.example:84433", "is not"},
      {"https://dealer.example:", "is not"},
      {"https://-dealer.example", "is not"},
      {"https://dealer..example", "is not"},
      {"https://dealer.*.example", "is not"},
      {"https://user@dealer.example", "is not"},
  };
  for (const auto& [sources, reason] : cases) {
    const std::string fault = wizard::FrameAncestorsFault(sources);
    EXPECT_NE(fault.find(reason), std::string::npos) << "[" << sources << "] gave: " << fault;
  }
}

TEST(LanguageTag, IsLettersDigitsAndHyphensFromALetterUpTo35) {
  for (const char* good : {"en", "de-CH", "sr-Latn-RS", "x", "zh-Hant-TW", "abcdefghij-abcdefghij-abcdefghij-ab"})
    EXPECT_TRUE(wizard::IsLanguageTag(good)) << good;
  for (const char* bad : {"", "1en", "-en", "en GB", "en_GB", "en\"", "en<", "\xc3\xa9n",
                          "abcdefghij-abcdefghij-abcdefghij-abc"})
    EXPECT_FALSE(wizard::IsLanguageTag(bad)) << bad;
}

TEST(ColumnsOfCreateTable, GivesEachColumnsNameAndDefinitionAndLeavesConstraintsOut) {
  const struct {
    const char* statement;
    const char* table;  // nullptr: no table made
    std::vector<std::pair<std::string, std::string>> columns;
  } cases[] = {
      {"CREATE TABLE IF NOT EXISTS kv_Client (\n  ID INTEGER PRIMARY KEY,\n  Pages TEXT DEFAULT 'a, (b)',\n"
       "  FrameAncestors TEXT\n)",
       "kv_Client",
       {{"ID", "ID INTEGER PRIMARY KEY"}, {"Pages", "Pages TEXT DEFAULT 'a, (b)'"}, {"FrameAncestors", "FrameAncestors TEXT"}}},
      {"create table kv_HitDay (ClientID INTEGER NOT NULL, Day TEXT, PRIMARY KEY (ClientID, Day)) WITHOUT ROWID",
       "kv_HitDay",
       {{"ClientID", "ClientID INTEGER NOT NULL"}, {"Day", "Day TEXT"}}},
      {"CREATE UNLOGGED TABLE t (Name text COLLATE \"C\", Amount numeric(10, 2), CONSTRAINT c CHECK (Amount > 0), "
       "UNIQUE (Name), FOREIGN KEY (Name) REFERENCES u (Name))",
       "t",
       {{"Name", "Name text COLLATE \"C\""}, {"Amount", "Amount numeric(10, 2)"}}},
      {"CREATE TABLE t (\"Quoted Name\" TEXT)", "t", {{"Quoted Name", "\"Quoted Name\" TEXT"}}},
      {"CREATE INDEX IF NOT EXISTS kv_Client_by_name ON kv_Client (Name)", nullptr, {}},
      {"CREATE TRIGGER t AFTER INSERT ON a BEGIN INSERT INTO b VALUES (1); END", nullptr, {}},
      {"ALTER TABLE kv_Client ADD COLUMN Pages TEXT", nullptr, {}},
      {"CREATE TABLE t AS SELECT 1", nullptr, {}},
      {"CREATE TABLE 'b;c' (y)", nullptr, {}},
      {"CREATE TABLE \"b c\" (y text)", nullptr, {}},
  };
  for (const auto& c : cases) {
    const std::optional<db::TableColumns> made = db::ColumnsOfCreateTable(c.statement);
    if (!c.table) {
      EXPECT_FALSE(made) << c.statement;
      continue;
    }
    ASSERT_TRUE(made) << c.statement;
    EXPECT_EQ(made->table, c.table) << c.statement;
    std::vector<std::pair<std::string, std::string>> columns;
    for (const auto& column : made->columns) columns.emplace_back(column.name, column.definition);
    EXPECT_EQ(columns, c.columns) << c.statement;
  }
}

}  // namespace
