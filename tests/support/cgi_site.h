// A site folder for whole-process tests: a copy of one build's program with
// a Dev2.udl and a real SQLite database made from the schema, run as a web
// server runs it (environment, body on standard input, bytes out, standard
// error apart).
//
// Every run is bounded: the program gets about 1 GiB of address space and
// 20 s of CPU time, and is killed after 30 s of wall-clock time. A run that
// is killed for hanging, or that dies by a signal, fails the running test.
#pragma once

#include <map>
#include <ostream>
#include <string>
#include <sys/types.h>
#include <vector>

namespace korvan_test {

enum class Build { First, Second };
inline const char* BuildName(Build b) { return b == Build::First ? "first" : "second"; }
// gtest prints a build by its name.
inline void PrintTo(Build b, std::ostream* os) { *os << BuildName(b); }

// Names parameterised tests after the build: INSTANTIATE_TEST_SUITE_P(BothBuilds,
// Suite, ::testing::Values(Build::First, Build::Second), BuildNamer());
// A test name from a table row's name: its letters and digits in camel
// case, the punctuation that tells rows apart spelt out.
std::string TestNameOf(const std::string& row_name);

struct BuildNamer {
  template <class ParamInfo>
  std::string operator()(const ParamInfo& param_info) const { return BuildName(param_info.param); }
};

struct CgiCall {
  std::string path_info;
  std::string query;  // QUERY_STRING
  std::string body;   // posted content; CONTENT_LENGTH is its size unless set in env
  std::map<std::string, std::string> env;  // overrides and additions
  std::vector<std::string> unset;          // variables left out
  // Runs the program as an unprivileged user, as a web server does:
  // nobody (uid and gid 65534) when the tests run as root, the tests' own
  // user otherwise. Permissions that must be refused then rest on the file
  // modes alone, which hold for a non-root owner too.
  bool as_nobody = false;
  // Keeps standard input open, with nothing more to read, until the program
  // ends. A program that waits for a body it was not promised then hangs
  // and the run fails as hung.
  bool hold_input_open = false;
};

struct CgiResult {
  std::string output;  // every byte the program wrote on standard output
  std::string log;     // every byte it wrote on standard error
  int exit_code = -1;  // 128 + the signal when it died by one
  bool hung = false;   // killed after the wall-clock limit
  // The part after the header block, or the whole output without one.
  std::string Body() const;
  std::string Head() const;
  // Body lines, split at CR LF.
  std::vector<std::string> Lines() const;
};

class Site {
 public:
  // Copies the build's program into a new temporary folder and creates
  // korvan.db there from the schema, with Dev2.udl pointing at it.
  explicit Site(Build build = Build::First);
  ~Site();
  Site(const Site&) = delete;
  Site& operator=(const Site&) = delete;

  const std::string& dir() const { return dir_; }
  std::string db_path() const { return dir_ + "/korvan.db"; }

  // Runs SQL on the site's database; fails the test on an error.
  void Sql(const std::string& sql) const;
  // The first column of the first row, as text ("" for none or NULL).
  std::string SqlValue(const std::string& sql) const;
  // Writes a file below the site folder (folders made as needed).
  void WriteFile(const std::string& relative, const std::string& content) const;
  void RemoveFile(const std::string& relative) const;
  // The bytes of a file below the site folder ("" when it cannot be read).
  std::string ReadFile(const std::string& relative) const;

  // The user a run with CgiCall::as_nobody runs as: 65534 when the tests
  // run as root, the tests' own user otherwise.
  static uid_t ProgramUser();
  static gid_t ProgramGroup();
  // Hands the site folder and the database, with its -wal, -shm and
  // -journal files where they exist, to ProgramUser(), so that a run as
  // nobody may write them (the hit counter, the WAL files beside the
  // database).
  void GiveDatabaseToProgramUser() const;
  // Hands one path below the site folder ("" for the folder itself) to
  // ProgramUser(). Fails the test when it does not exist.
  void GiveToProgramUser(const std::string& relative) const;

  CgiResult Run(const CgiCall& call) const;

 private:
  std::string dir_;
};

// A client row with the given flags (ID, Name, Title, Disclaimer, Logo,
// QQLogo, StyleSheet, ShowTrade, ShowRetail).
std::string ClientRow(int id, const std::string& name, const std::string& title, bool disclaimer,
                      bool logo, bool qqlogo, bool stylesheet, bool show_trade, bool show_retail);

// Joins lines with CR LF after each.
std::string CrLf(const std::vector<std::string>& lines);

// Percent-encodes a form value as a browser posts it.
std::string FormEncode(const std::string& value);

}  // namespace korvan_test
