// korvan-db as an operator runs it: the tool's process on a database of
// its own (a real SQLite file, or a database on the tests' cluster), its
// output and exit code, and the rows it leaves behind. The fixture that
// the files of korvan-db's commands share (korvan_db_*_test.cpp).
#pragma once

#include "tests/support/files.h"
#include "tests/support/korvan_db_run.h"
#include "tests/support/test_cluster.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace korvan_db_test {

namespace fs = std::filesystem;

using korvan_test::PgHost;
using korvan_test::PgLink;
using korvan_test::ReadFileBytes;
using korvan_test::RunKorvanDb;
using korvan_test::RunKorvanDbCommand;
using korvan_test::ShellQuoted;
using korvan_test::ShellWords;
using korvan_test::ToolRun;
using korvan_test::ToolStreams;
using korvan_test::WriteFileBytes;

struct ToolResult {
  int exit_code = -1;
  std::string out, err;
};

enum class Backend { Sqlite, Postgres };

std::string NameOf(Backend backend);

// "<case>_<backend>": the name of a row of a table test run on both backends.
template <typename Case>
std::string CaseOnBackendName(const ::testing::TestParamInfo<std::tuple<Backend, Case>>& param_info) {
  return std::string(std::get<1>(param_info.param).name) + "_" + NameOf(std::get<0>(param_info.param));
}

// psql on a database of the cluster: its output, or nullopt when it fails.
// Fields are separated by \x1f and rows by \x1e, so that a value's line
// breaks stay inside it. Notices are left out.
std::optional<std::string> Psql(const std::string& database, const std::string& sql);

std::vector<std::string> Split(const std::string& text, char separator);

std::string Lower(std::string text);

// korvan-db run on a database of its own: a SQLite file in a folder of the
// test's, or a database made for the test on the cluster (and dropped
// after it), reached by a connection line.
class ToolTest : public ::testing::Test {
 protected:
  explicit ToolTest(Backend backend) : backend_(backend) {}

  void SetUp() override;
  void TearDown() override;

  bool postgres() const { return backend_ == Backend::Postgres; }

  // The test's database, as korvan-db's first argument.
  const std::string& db() const { return database_; }

  // Another database, empty (for SQLite, a file not there yet).
  std::string NewDatabase(const std::string& name);

  // The text each backend gives when a row repeats a key of `table`.
  std::string Unique(const std::string& table) const;

  // Runs korvan-db on the test's database with the given command.
  ToolResult Tool(std::vector<std::string> command) const;

  ToolResult Run(const std::vector<std::string>& args) const;

  // Writes a catalogue folder: a small catalogue that imports cleanly (two
  // makes, models, vehicles, sections, values in two periods, bands and
  // adjustments), with some files replaced or (for an empty content) left
  // out.
  fs::path Catalogue(const std::string& name, const std::map<std::string, std::string>& changes = {}) const;

  // Each row of a query's result, its fields joined by \x1f, NULL for a
  // null; nullopt when the query fails. `database` is one of db() and
  // NewDatabase()'s.
  std::optional<std::vector<std::string>> Query(const std::string& sql, const std::string& database) const;

  // The rows of a query, joined by "|"; "<error>" when it fails.
  std::string Rows(const std::string& sql, const std::string& database = "") const;

  // The first value of a query's result ("" when it has no row, also for
  // a statement that gives none); "<error>" when it fails.
  std::string Value(const std::string& sql) const;

  // Every row of the catalogue and client tables, one line each, so that
  // one comparison tells whether anything changed.
  std::string Dump() const;

  // The tables, indexes, triggers and views the database has (SQLite's
  // pages aside), one line per entry.
  std::string Schema() const;

  fs::path dir_;

 private:
  Backend backend_;
  std::string database_;
  std::vector<std::string> server_databases_;
};

// The tests that hold for every backend (instantiated once, as
// Backends/KorvanDbTest.*/SQLite and .../PostgreSQL, in korvan_db_fixture.cpp).
class KorvanDbTest : public ToolTest, public ::testing::WithParamInterface<Backend> {
 protected:
  KorvanDbTest() : ToolTest(GetParam()) {}
};

// The tests of what only a SQLite file has.
class SqliteFileTest : public ToolTest {
 protected:
  SqliteFileTest() : ToolTest(Backend::Sqlite) {}
};

// The tests of the command line itself, which no backend changes: on a
// SQLite file.
class KorvanDbCommandLineTest : public ToolTest {
 protected:
  KorvanDbCommandLineTest() : ToolTest(Backend::Sqlite) {}
};

}  // namespace korvan_db_test
