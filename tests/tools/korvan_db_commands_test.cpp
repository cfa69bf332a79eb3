// What every command of korvan-db keeps: the database reached through a data
// link file, no journal files left behind, no password shown, the write lock
// waited for beside the pages' writes and its holder named, and client names
// shown safely in every output.
#include "db/sqlite/write_lock_holder.h"
#include "tests/tools/korvan_db_fixture.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <iterator>
#include <optional>
#include <pwd.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace korvan_db_test {
namespace {

TEST_F(SqliteFileTest, LeavesNoJournalFilesBehind) {
  // Run as root, files it left would belong to root, and the web server's
  // user could no longer write the database.
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"import", Catalogue("good").string()}, {"client", "Acme", "--trade"}, {"counters"}}) {
    ASSERT_EQ(Tool(command).exit_code, 0) << command[0];
    for (const char* suffix : {"-wal", "-shm", "-journal"})
      EXPECT_FALSE(fs::exists(db() + suffix)) << command[0] << " left " << suffix;
  }
}

TEST_P(KorvanDbTest, ReachesTheDatabaseThroughADataLinkFile) {
  // A relative Data Source is taken from the data link's own folder, as the
  // program beside it does.
  WriteFileBytes(dir_ / "Dev2.udl", "[oledb]\n; Everything after this line is an OLE DB initstring\n" +
                              (postgres() ? db() : "Provider=SQLite;Data Source=korvan.db") + "\n");
  ASSERT_EQ(Tool({"client", "Acme"}).exit_code, 0);
  ToolResult result = Run({(dir_ / "Dev2.udl").string(), "counters"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_NE(result.out.find("1  Acme"), std::string::npos) << result.out;
}

// The connection line's password is the operator's secret: no message
// of the tool shows it, whatever fails.
TEST(KorvanDbPostgres, NoMessageShowsThePassword) {
  char pattern[] = "/tmp/korvan-db-test-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string nobody_there = pattern, password = "Pa55-w0rd!";
  const std::string line = "Provider=PostgreSQL;Data Source=" + nobody_there +
                           ";Initial Catalog=korvan;User ID=korvan;Password=" + password;
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"create"}, {"counters"}, {"client", "Acme"}, {"import", nobody_there}}) {
    ToolRun run = RunKorvanDb(line, ShellWords(command));
    const std::string& said = run.output;
    EXPECT_NE(run.status, 0) << command[0];
    EXPECT_NE(said.find("PostgreSQL"), std::string::npos) << command[0] << ": " << said;
    EXPECT_EQ(said.find(password), std::string::npos) << command[0] << ": " << said;
  }
  fs::remove_all(nobody_there);
}

// Pages' writes on a SQLite file, from a thread of the test: small write
// transactions one after another, each counting a hit of client 1 as an
// estimate does, until stopped. A write that finds the lock taken for a
// quarter of a second is dropped, as a page would queue it.
class PageWrites {
 public:
  explicit PageWrites(const std::string& path) : thread_([this, path] { Write(path); }) {}
  ~PageWrites() { Stop(); }
  // Waits until the pages have committed once more (at most 10 s), so that
  // a command runs among writes however the machine schedules the thread.
  void WaitForAnotherCommit() const {
    const long before = commits_;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (commits_ == before && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Stops the writes; gives how many committed.
  long Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return commits_;
  }

 private:
  void Write(const std::string& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
      sqlite3_busy_timeout(db, 250);
      sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
      while (!stop_)
        if (sqlite3_exec(db, "UPDATE kv_Client SET HitCount = HitCount + 1 WHERE ID = 1", nullptr, nullptr,
                         nullptr) == SQLITE_OK)
          ++commits_;
    }
    sqlite3_close(db);
  }

  std::atomic<bool> stop_{false};
  std::atomic<long> commits_{0};
  std::thread thread_;
};

// Every command that writes, run while pages commit their hits beside it:
// each waits for the write lock and does its work, none is refused with
// "database is locked". Several rounds: a transaction that reads before
// it writes fails only when, as it comes to write, a page holds the lock or
// has committed since its first read.
TEST_F(SqliteFileTest, CommandsThatWriteWaitForPagesWrites) {
  ASSERT_EQ(Tool({"client", "Acme"}).exit_code, 0);
  const std::string catalogue = Catalogue("good").string();
  std::vector<std::vector<std::string>> commands = {{"import", catalogue}};
  for (int round = 1; round <= 3; ++round) {
    const std::string n = std::to_string(round);
    std::vector<std::vector<std::string>> more = {{"import", "--replace", catalogue},
                                                  {"client", "Acme", "--title", "Acme " + n},
                                                  {"client", "Newcomer " + n, "--trade"},
                                                  {"apikey", "Acme"},
                                                  {"apikey", "Acme", "--revoke", n},
                                                  {"upgrade"}};
    commands.insert(commands.end(), more.begin(), more.end());
  }
  PageWrites pages(db());
  for (const std::vector<std::string>& command : commands) {
    pages.WaitForAnotherCommit();
    ToolResult result = Tool(command);
    std::string named;
    for (const std::string& arg : command) named += arg + " ";
    EXPECT_EQ(result.exit_code, 0) << named << "\n" << result.err;
    EXPECT_EQ(result.err.find("locked"), std::string::npos) << named << "\n" << result.err;
  }
  pages.WaitForAnotherCommit();
  const long hits = pages.Stop();
  EXPECT_GT(hits, static_cast<long>(commands.size())) << "the pages did not write between the commands";
  EXPECT_EQ(Value("SELECT HitCount FROM kv_Client WHERE ID = 1"), std::to_string(hits));
  EXPECT_EQ(Value("SELECT count(*) FROM Vehicle"), "2");
  EXPECT_EQ(Value("SELECT Title FROM kv_Client WHERE ID = 1"), "Acme 3");
  EXPECT_EQ(Value("SELECT count(*) FROM kv_Client"), "4");
  EXPECT_EQ(Value("SELECT count(*) FROM kv_ApiKey WHERE Revoked IS NOT NULL"), "3");
}

// A writer that holds the lock for seconds, as a slow page or another
// tool might: the command waits it out and then makes its change, after
// the writer's.
TEST_F(SqliteFileTest, ACommandWaitsOutAWriterThatHoldsTheLock) {
  ASSERT_EQ(Tool({"client", "Acme"}).exit_code, 0);
  sqlite3* writer = nullptr;
  ASSERT_EQ(sqlite3_open(db().c_str(), &writer), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(writer, "BEGIN IMMEDIATE; UPDATE kv_Client SET Title = 'the writer''s'", nullptr, nullptr,
                         nullptr),
            SQLITE_OK);
  std::thread commit_later([writer] {
    std::this_thread::sleep_for(std::chrono::seconds(2));
    sqlite3_exec(writer, "COMMIT", nullptr, nullptr, nullptr);
  });
  ToolResult result = Tool({"client", "Acme", "--title", "the command's"});
  commit_later.join();
  sqlite3_close(writer);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(Value("SELECT Title FROM kv_Client"), "the command's");
}

// The message of a command that waited too long names the process that
// holds the lock, as /proc/locks shows it, not this one.
TEST_F(SqliteFileTest, TheWriteLockNamesItsHolder) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t holder = fork();
  if (holder == 0) {
    sqlite3* writer = nullptr;
    sqlite3_open(db().c_str(), &writer);
    const bool held = sqlite3_exec(writer, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (write(ready[1], held ? "y" : "n", 1) != 1) _exit(1);
    pause();
    _exit(0);
  }
  char held = 0;
  ASSERT_EQ(read(ready[0], &held, 1), 1);
  EXPECT_EQ(held, 'y');
  const std::string named = db::sqlite::WriteLockHolder(db(), true);
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
  EXPECT_EQ(named.rfind("process " + std::to_string(holder) + " (", 0), 0u) << named;
  EXPECT_NE(named.find("korvan_db_tool_tests"), std::string::npos) << named;
  EXPECT_EQ(db::sqlite::WriteLockHolder(db(), true), "");
}

// Client names that did not come through korvan-db client (which refuses
// control characters): another tool's, an older database's, an attacker's
// with write access. Each output shows them without a raw control byte,
// each line bounded, and the CSV with no cell a spreadsheet would run.
struct HostileName {
  std::string name;
  std::string shown;     // as the text outputs show it ("" : not checked)
  std::string csv_cell;  // its CSV cell ("" : not checked)
};

const HostileName kHostileNames[] = {
    {"Esc\x1b[2J\x1b[31mRed", "Esc\\x1b[2J\\x1b[31mRed", "Esc\\x1b[2J\\x1b[31mRed"},
    {"Bell\a", "Bell\\x07", "Bell\\x07"},
    {"Two\r\nLines", "Two\\x0d\\x0aLines", "Two\\x0d\\x0aLines"},
    {"C1\xc2\x9b" "31m", "C1\\xc2\\x9b31m", ""},
    {"=HYPERLINK(\"http://x.example\")", "=HYPERLINK(\"http://x.example\")",
     "\"'=HYPERLINK(\"\"http://x.example\"\")\""},
    {"+1", "+1", "\"'+1\""},
    {"-2", "-2", "\"'-2\""},
    {"@a", "@a", "\"'@a\""},
    {std::string(100000, 'n'), std::string(59, 'n') + "\xE2\x80\xA6", ""},
    // The longest name shown whole, and one more character; an escape is
    // never cut in two.
    {std::string(60, 's'), std::string(60, 's'), ""},
    {std::string(61, 't'), std::string(59, 't') + "\xE2\x80\xA6", ""},
    {std::string(57, 'e') + "\x1b" + std::string(9, 'z'), std::string(57, 'e') + "\xE2\x80\xA6", ""},
};

// The lines of an output, each checked: no control byte but its line end,
// at most `most` bytes.
void ExpectSafeLines(const std::string& output, size_t most, const std::string& what) {
  for (const std::string& line : Split(output, '\n')) {
    const std::string text = !line.empty() && line.back() == '\r' ? line.substr(0, line.size() - 1) : line;
    EXPECT_LE(text.size(), most) << what << ": " << text.substr(0, 200);
    for (unsigned char c : text)
      if (c < 0x20 || c == 0x7f) {
        ADD_FAILURE() << what << ": a raw control byte " << int(c) << " in: " << text.substr(0, 200);
        break;
      }
    EXPECT_EQ(text.find("\xc2\x9b"), std::string::npos) << what;
  }
}

TEST_F(SqliteFileTest, OutputsShowHostileClientNamesSafely) {
  for (size_t i = 0; i < std::size(kHostileNames); ++i)
    ASSERT_NE(Value("INSERT INTO kv_Client (ID, Name, Logo, HitCount) VALUES (" + std::to_string(i + 1) + ", '" +
                    kHostileNames[i].name + "', 1, " + std::to_string(i) + ")"),
              "<error>");
  ToolResult counters = Tool({"counters"});
  ASSERT_EQ(counters.exit_code, 0) << counters.err;
  ExpectSafeLines(counters.out, 100, "counters");
  // The column of hits starts at the same character on every line.
  std::optional<size_t> hits_column;
  for (const std::string& line : Split(counters.out, '\n')) {
    if (line.empty()) continue;
    size_t characters = 0, at = line.find_last_of(' ') + 1;
    for (size_t i = 0; i < at; ++i) characters += (static_cast<unsigned char>(line[i]) & 0xC0) != 0x80;
    if (!hits_column) hits_column = characters;
    EXPECT_EQ(characters, *hits_column) << line;
  }

  ToolResult text = Tool({"report"});
  ASSERT_EQ(text.exit_code, 0) << text.err;
  ExpectSafeLines(text.out, 100, "report");
  ToolResult csv = Tool({"report", "--csv"});
  ASSERT_EQ(csv.exit_code, 0) << csv.err;
  // A CSV cell keeps the whole name: its lines are as long as that, and
  // no longer.
  ExpectSafeLines(csv.out, 100000 + 100, "report --csv");

  // The site check names each client whose files it misses.
  const fs::path site = dir_ / "site";
  WriteFileBytes(site / "korvan.exe", "#!/bin/sh\n");
  fs::permissions(site / "korvan.exe", fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  WriteFileBytes(site / "Dev2.udl", "[oledb]\nProvider=SQLite;Data Source=" + db() + "\n");
  struct passwd* me = getpwuid(geteuid());
  ASSERT_NE(me, nullptr);
  ToolResult check = Run({"check", site.string(), "--user", me->pw_name});
  ExpectSafeLines(check.out, 600 + 2 * site.string().size() + db().size(), "check");

  for (const HostileName& hostile : kHostileNames) {
    const std::string& shown = hostile.shown;
    if (!shown.empty()) {
      EXPECT_NE(counters.out.find("  " + shown + " "), std::string::npos) << shown << "\n" << counters.out;
      EXPECT_NE(text.out.find("  " + shown + "\n"), std::string::npos) << shown;
      EXPECT_NE(check.out.find("(" + shown + ")"), std::string::npos) << shown << "\n" << check.out;
    }
    if (!hostile.csv_cell.empty()) {
      EXPECT_NE(csv.out.find("," + hostile.csv_cell + ","), std::string::npos) << hostile.csv_cell << "\n" << csv.out;
    }
  }
}

// Each fault of a command line is told in the same words, the first on the
// line, before anything is written: an argument is an option only when it
// begins with "--", and then only by its whole name (no part of it, no
// --NAME=VALUE, no "--" that ends the options).
TEST_F(KorvanDbCommandLineTest, TellsTheFirstFault) {
  const struct {
    std::vector<std::string> args;
    int exit_code;
    std::string message;
  } cases[] = {
      {{"client"}, 2, "client needs a name"},
      {{"client", "a", "b"}, 2, "client takes one name"},
      {{"client", "a", ""}, 2, "client takes one name"},
      {{"client", "a", "b", "--bogus"}, 2, "client takes one name"},
      {{"client", "--bogus", "a", "b"}, 2, "client has no option --bogus"},
      {{"client", "a", "--tit", "X"}, 2, "client has no option --tit"},
      {{"client", "a", "--title=X"}, 2, "client has no option --title=X"},
      {{"client", "--", "a"}, 2, "client has no option --"},
      {{"client", "a", "--no-id", "3"}, 2, "client has no option --no-id"},
      {{"client", "a", "--title"}, 2, "--title needs a value"},
      {{"client", "a", "--id", "x", "--bogus"}, 1,
       "--id takes a client id in decimal digits, from 1 to 2147483647, not 'x'"},
      {{"client", "a", "--pages", "bogus", "--lang", "1x"}, 2, "--pages takes accessible or classic, not 'bogus'"},
      {{"import", "--re", "x"}, 2, "import has no option --re"},
      {{"import", "--replace"}, 2, "import needs a file or folder"},
      {{"apikey"}, 2, "apikey needs a client, by id or name"},
      {{"apikey", "-1", "b"}, 2, "apikey takes one client"},
      {{"apikey", "a", "--revoke"}, 2, "--revoke needs the id of a key (apikey CLIENT --list gives them)"},
      {{"apikey", "a", "--revoke", "-1"}, 2, "--revoke needs the id of a key (apikey CLIENT --list gives them)"},
      {{"apikey", "a", "--revoke", "1234567890"}, 2, "--revoke needs the id of a key (apikey CLIENT --list gives them)"},
      {{"apikey", "a", "--list", "--revoke", "1"}, 2, "apikey lists or revokes, not both"},
      {{"report", "x"}, 2, "report has no argument x"},
      {{"report", "--from=2026-01-01"}, 2, "report has no argument --from=2026-01-01"},
      {{"report", "--by"}, 2, "--by needs a value"},
      {{"report", "--by", "year"}, 2, "--by takes day, week or month"},
      {{"report", "--csv", "--html", "x.html"}, 2, "report writes CSV or HTML, not both"},
      {{"counters", "x"}, 2, "counters takes no arguments"},
      {{"create", "a", "b"}, 2, "create takes at most one schema file"},
      {{"check"}, 2, "unknown command check"},
  };
  for (const auto& c : cases) {
    ToolResult result = Tool(c.args);
    EXPECT_EQ(result.exit_code, c.exit_code) << c.args[0] << " " << c.message;
    EXPECT_EQ(result.err.substr(0, result.err.find('\n')), "korvan-db: " + c.message) << c.args[0];
    // A fault of the line is followed by the usage; one of a value is not.
    EXPECT_EQ(result.err.find("\n\nusage: korvan-db DATABASE COMMAND") != std::string::npos, c.exit_code == 2)
        << c.message;
    EXPECT_EQ(result.out, "") << c.message;
  }
  // check names a site folder in the database's place.
  const struct {
    std::vector<std::string> args;
    std::string message;
  } check_cases[] = {
      {{"check"}, "check needs the site folder"},
      {{"check", "--user"}, "--user needs a user name"},
      {{"check", "--user", "nobody"}, "check needs the site folder"},
      {{"check", "a", "b"}, "check takes one site folder"},
      {{"check", "--", "a"}, "check has no option --"},
  };
  for (const auto& c : check_cases) {
    ToolResult result = Run(c.args);
    EXPECT_EQ(result.exit_code, 2) << c.message;
    EXPECT_EQ(result.err.substr(0, result.err.find('\n')), "korvan-db: " + c.message);
  }
  EXPECT_EQ(Value("SELECT count(*) FROM kv_Client"), "0");
}

// A name or a value that begins with a single "-", or a value that begins
// with "--", is taken as it is.
TEST_F(KorvanDbCommandLineTest, TakesNamesAndValuesThatBeginWithAHyphen) {
  ToolResult added = Tool({"client", "-1", "--title", "--logo"});
  EXPECT_EQ(added.out, "added client 1 -1\n") << added.err;
  EXPECT_EQ(Tool({"client", "-x", "--no-trade"}).out, "added client 2 -x\n");
  EXPECT_EQ(Rows("SELECT ID || '=' || Name || '=' || coalesce(Title, '') || '=' || Logo || ShowTrade FROM kv_Client "
                 "ORDER BY ID"),
            "1=-1=--logo=00|2=-x==00");
  ToolResult issued = Tool({"apikey", "-1"});
  EXPECT_EQ(issued.exit_code, 0) << issued.err;
  EXPECT_NE(issued.err.find("issued API key 1 for client 1 (-1)"), std::string::npos) << issued.err;
}

}  // namespace
}  // namespace korvan_db_test
