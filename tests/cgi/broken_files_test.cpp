// What a request answers when the files around the program are broken: the
// data link file, the database file and its folder, the schema, and the
// disclaimer files. Each row breaks a fresh site and asks for a page, as
// nobody where a permission matters. The rows of the schema and of the
// disclaimer files run on both backends; the others break what only a
// SQLite site has.
#include "tests/cgi/wizard_fixture.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace korvan_test {
namespace {

namespace fs = std::filesystem;

constexpr int kPlainId = 1, kCarefulId = 2, kOddNameId = 3;
const char kTextArea[] = "<TEXTAREA ROWS=15 COLS=50 NAME=\"Disclaimer\" wrap=on readonly>";

std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// The whole output of the fallback error response.
std::string FallbackOutput(const std::string& kind, const std::string& message) {
  std::string page = "<html><title>Internal Server Error 500</title>\r\n<h1>Internal Server Error 500</h1><hr>\r\n"
                     "Exception: " + kind + "<br>\r\nMessage: " + Escaped(message) + "<br></html>\r\n";
  return "Status: 500 " + message + "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
         std::to_string(page.size()) + "\r\nContent:\r\n\r\n" + page;
}

const char kEmptyResponse[] = "Status: 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent:\r\n\r\n";

// What the estimate page of the young Aero posts.
std::string EstimatePost() {
  return "mileage=HIGH+%2860001+-+250000%29&rdcondition=2&Company_Name=Plain&Veh_Type=PASSENGER&VehicleType=A"
         "&RegYear=" + YearsAgo(2) + "&make=Arven&VehicleMake=ARV&ModelCode=01&Model=Aero&Variant=Aero+1.6+GL"
         "&QQCode=ARV001";
}

void SetUpSite(const Site& site) {
  site.Sql(ClientRow(ClientSpec(kPlainId, "Plain")) +
           ClientRow(ClientSpec(kCarefulId, "Careful").Disclaimer()) + WizardCatalogue());
  site.WriteFile("Disclaimer/Careful.txt", "Estimates only.\n");
}

// The expected answer of one request.
struct Answer {
  enum class Kind {
    Page,           // byte for byte what a healthy site answers
    Fallback,       // the fallback error response, kind DatabaseError, with `text`
    Error,          // the error response with the message `text`
    AnyError,       // an error response (status 500) with any message
    Empty,          // the empty response: the header block alone
    BlankDisclaimer // the disclaimer page with one empty line in its text area
  } kind;
  std::string text;
};
Answer Page() { return {Answer::Kind::Page, ""}; }
Answer Fallback(const std::string& message) { return {Answer::Kind::Fallback, message}; }
Answer Error(const std::string& message) { return {Answer::Kind::Error, message}; }
Answer AnyError() { return {Answer::Kind::AnyError, ""}; }
Answer Empty() { return {Answer::Kind::Empty, ""}; }
Answer BlankDisclaimer() { return {Answer::Kind::BlankDisclaimer, ""}; }

struct BrokenCase {
  std::string name;
  Backend backend = Backend::Sqlite;
  bool every_backend = false;  // whether the row also runs on PostgreSQL
  std::function<void(const Site&)> break_files;  // runs on a site set up by SetUpSite
  Answer answer;                                  // of `path` with `query`
  std::string path = "/GetType";
  std::string query = "Company=Plain";
  bool as_nobody = false;
  std::optional<Answer> trade_retail;  // the estimate page's answer, where it is asked
  std::string log_line;                // a whole line that standard error must hold
  std::string log_start;               // a line of standard error must begin so
  std::string untouched;               // a file that must stay as it was, with nothing made beside it
  std::optional<int> hits;             // Plain's hit counter after the requests
  std::vector<std::string> absent;     // texts the output must never hold

  BrokenCase& At(std::string p, std::string q) { path = std::move(p); query = std::move(q); return *this; }
  BrokenCase& AsNobody() { as_nobody = true; return *this; }
  BrokenCase& TradeRetail(Answer a) { trade_retail = std::move(a); return *this; }
  BrokenCase& LogLine(std::string line) { log_line = std::move(line); return *this; }
  BrokenCase& LogStart(std::string start) { log_start = std::move(start); return *this; }
  BrokenCase& Untouched(std::string file) { untouched = std::move(file); return *this; }
  BrokenCase& Hits(int n) { hits = n; return *this; }
  BrokenCase& Absent(std::vector<std::string> texts) { absent = std::move(texts); return *this; }
  BrokenCase& EveryBackend() { every_backend = true; return *this; }
  BrokenCase& SqliteOnly() { every_backend = false; return *this; }
};

// gtest prints a row by its name.
void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.name; }

BrokenCase Row(std::string name, std::function<void(const Site&)> break_files, Answer answer) {
  BrokenCase c;
  c.name = std::move(name);
  c.break_files = std::move(break_files);
  c.answer = std::move(answer);
  return c;
}

void DataLink(const Site& site, const std::string& line) {
  site.WriteFile("Dev2.udl", "[oledb]\r\n; Everything after this line is an OLE DB initstring\r\n" + line + "\r\n");
}

void Mode(const Site& site, const std::string& relative, mode_t mode) {
  std::string path = relative.empty() ? site.dir() : site.dir() + "/" + relative;
  ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

void RollbackJournal(const Site& site) { site.Sql("PRAGMA journal_mode=DELETE;"); }

// Leaves korvan.db-wal and korvan.db-shm beside the database, as a web
// server's earlier requests leave them.
void KeepWalFiles(const Site& site) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(site.db_path().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  int persist = 1;
  sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
  EXPECT_EQ(sqlite3_exec(db, "UPDATE kv_Client SET Title = Title WHERE ID = 1;", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  ASSERT_TRUE(fs::exists(site.db_path() + "-wal"));
  ASSERT_TRUE(fs::exists(site.db_path() + "-shm"));
}

// A client with the disclaimer flag whose name is `name`, given as an SQL
// expression.
void OddClient(const Site& site, const std::string& name_sql) {
  site.Sql("INSERT INTO kv_Client (ID, Name, Disclaimer, ShowTrade, ShowRetail) VALUES (" +
           std::to_string(kOddNameId) + ", " + name_sql + ", 1, 1, 1);");
}

// A disclaimer row for a client name that is not a plain file name. The
// file that the name would reach, `planted_file`, holds a text that must
// never show; with no file given the row reaches a file of the site itself.
BrokenCase OddName(const std::string& name, const std::string& name_sql, const std::string& planted_file,
                   std::vector<std::string> absent = {"Provider="}) {
  const std::string planted = "planted text of " + planted_file;
  if (!planted_file.empty()) absent.push_back(planted);
  return Row("disclaimer of a client named " + name,
             [=](const Site& site) {
               OddClient(site, name_sql);
               if (!planted_file.empty())
                 site.WriteFile(planted_file, planted + "\nProvider=SQLite;Data Source=planted.db\n");
             },
             BlankDisclaimer())
      .At("/GetDisclaimer", "Company=" + std::to_string(kOddNameId))
      .Absent(absent)
      .EveryBackend();
}

std::string Utf16LeWithoutMark(const std::string& text) {
  std::string out;
  for (char c : text) out += std::string{c, '\0'};
  return out;
}

std::string GarbageBytes() {
  std::string out;
  for (int b : std::initializer_list<int>{0x7f, 'E', 'L', 'F', 2, 1, 1, 0, 0, 0, 0x80, 0xa7, 0xc3, 0x28, 0xfe, 0xfd, '\n', 0x1b, '[', '2',
                'J', ';', ';', '\r', '\n', 0xe2, 0x82, 0, 0xff, 0x10, '[', 'o', 'l', 'e', 'd', 'b', ']', 0x9d})
    out += static_cast<char>(b);
  return out;
}

// The rows for sites on `backend`.
std::vector<BrokenCase> Cases(Backend backend) {
  const bool sqlite = backend == Backend::Sqlite;
  const std::string unsupported =
      "The data link names the provider '', which this program does not support; supported providers: SQLite, PostgreSQL";
  std::vector<BrokenCase> rows = {
      // The data link file.
      Row("data link file missing", [](const Site& s) { s.RemoveFile("Dev2.udl"); },
          Fallback("Cannot open the data link file Dev2.udl")),
      Row("data link file empty", [](const Site& s) { s.WriteFile("Dev2.udl", ""); }, Fallback(unsupported)),
      Row("data link file of garbage bytes", [](const Site& s) { s.WriteFile("Dev2.udl", GarbageBytes()); },
          Fallback(unsupported)),
      Row("data link file in UTF-16LE without a byte-order mark",
          [](const Site& s) {
            s.WriteFile("Dev2.udl", Utf16LeWithoutMark("[oledb]\r\n; Everything after this line is an OLE DB "
                                                       "initstring\r\nProvider=SQLite;Data Source=korvan.db\r\n"));
          },
          Page()),
      Row("data link without a Data Source", [](const Site& s) { DataLink(s, "Provider=SQLite"); },
          Fallback("The data link names no Data Source for SQLite")),
      Row("Data Source names a missing file", [](const Site& s) { DataLink(s, "Provider=SQLite;Data Source=gone.db"); },
          Fallback("The SQLite database 'gone.db' does not exist"))
          .Untouched("gone.db"),
      Row("Data Source names a directory",
          [](const Site& s) {
            fs::create_directory(s.dir() + "/folder.db");
            DataLink(s, "Provider=SQLite;Data Source=folder.db");
          },
          Fallback("The SQLite database 'folder.db' is not a file")),

      // The database file.
      Row("database a 0-byte file",
          [](const Site& s) {
            s.WriteFile("empty.db", "");
            DataLink(s, "Provider=SQLite;Data Source=empty.db");
          },
          Fallback("The SQLite database 'empty.db' is not a SQLite database file"))
          .Untouched("empty.db"),
      Row("database a text file",
          [](const Site& s) {
            std::string text;
            for (int i = 0; i < 40; ++i) text += "Line " + std::to_string(i) + " of notes, not a database.\n";
            s.WriteFile("notes.db", text);
            DataLink(s, "Provider=SQLite;Data Source=notes.db");
          },
          Fallback("The SQLite database 'notes.db' is not a SQLite database file"))
          .Untouched("notes.db"),
      Row("database truncated to its first 4096 bytes",
          [](const Site& s) {
            ASSERT_GT(fs::file_size(s.db_path()), 4096u);
            fs::resize_file(s.db_path(), 4096);
          },
          AnyError())
          .LogStart("korvan: GetType: "),

      // Permissions of the database file and its folder, as nobody.
      Row("read-only database file, WAL mode",
          [](const Site& s) {
            s.GiveToProgramUser("");
            Mode(s, "korvan.db", 0444);
          },
          Page())
          .AsNobody()
          .TradeRetail(Error("attempt to write a readonly database"))
          .Hits(0),
      Row("read-only database file, rollback-journal mode",
          [](const Site& s) {
            RollbackJournal(s);
            s.GiveToProgramUser("");
            Mode(s, "korvan.db", 0444);
          },
          Page())
          .AsNobody()
          .TradeRetail(Error("attempt to write a readonly database"))
          .Hits(0),
      Row("read-only folder, rollback-journal mode",
          [](const Site& s) {
            RollbackJournal(s);
            s.GiveToProgramUser("korvan.db");
            Mode(s, "", 0555);
          },
          Page())
          .AsNobody(),
      Row("read-only folder, WAL mode with its -wal and -shm files there",
          [](const Site& s) {
            KeepWalFiles(s);
            s.GiveDatabaseToProgramUser();
            Mode(s, "", 0555);
          },
          Page())
          .AsNobody()
          .TradeRetail(Page())
          .Hits(1),
      Row("read-only folder and database file, WAL mode without -wal and -shm files",
          [](const Site& s) {
            Mode(s, "korvan.db", 0444);
            Mode(s, "", 0555);
          },
          Page())
          .AsNobody(),

      // The schema.
      Row("client table missing", [](const Site& s) { s.Sql("DROP TABLE kv_Client;"); }, Empty())
          .LogLine(std::string("korvan: GetType: client lookup: ") +
                   (sqlite ? "no such table: kv_Client" : "relation \"kv_client\" does not exist"))
          .EveryBackend(),
      Row("a column of the client table missing", [](const Site& s) { s.Sql("ALTER TABLE kv_Client DROP COLUMN Title;"); },
          Empty())
          .LogStart("korvan: GetType: client lookup: ")
          .EveryBackend(),

      // The disclaimer file.
      Row("disclaimer path is a directory", [](const Site& s) {
            s.RemoveFile("Disclaimer/Careful.txt");
            fs::create_directory(s.dir() + "/Disclaimer/Careful.txt");
          },
          BlankDisclaimer())
          .At("/GetDisclaimer", "Company=Careful")
          .EveryBackend(),
      Row("disclaimer path is a FIFO",
          [](const Site& s) {
            s.RemoveFile("Disclaimer/Careful.txt");
            ASSERT_EQ(mkfifo((s.dir() + "/Disclaimer/Careful.txt").c_str(), 0666), 0);
          },
          BlankDisclaimer())
          .At("/GetDisclaimer", "Company=Careful")
          .EveryBackend(),
      Row("disclaimer file unreadable",
          [](const Site& s) {
            s.GiveDatabaseToProgramUser();
            Mode(s, "Disclaimer/Careful.txt", 0000);
          },
          Error("Cannot open the disclaimer file of Careful"))
          .At("/GetDisclaimer", "Company=Careful")
          .AsNobody()
          .EveryBackend(),
      OddName("../Dev2", "'../Dev2'", "Dev2.txt"),
      // Dev2.udl is the site's real data link file: its own lines must not
      // show.
      // (PostgreSQL's texts hold no NUL.)
      OddName("../Dev2.udl and a NUL byte", "'../Dev2.udl' || char(0)", "", {"Provider=", "Data Source", "oledb"})
          .SqliteOnly(),
      OddName("a/b", "'a/b'", "Disclaimer/a/b.txt"),
      OddName("a\\b", "'a\\b'", "Disclaimer/a\\b.txt"),
      OddName("..", "'..'", "Disclaimer/...txt"),
      OddName(".", "'.'", "Disclaimer/..txt"),
      OddName("a<tab>b", sqlite ? "'a' || char(9) || 'b'" : "'a' || chr(9) || 'b'", "Disclaimer/a\tb.txt"),
  };
  std::vector<BrokenCase> out;
  for (BrokenCase& row : rows) {
    if (!sqlite && !row.every_backend) continue;
    row.backend = backend;
    out.push_back(std::move(row));
  }
  return out;
}

// The lines of the disclaimer page's text area.
std::vector<std::string> TextArea(const CgiResult& r) {
  std::vector<std::string> lines = Section(r.Lines(), kTextArea, "</TEXTAREA>");
  if (lines.size() < 2) return {"(no text area)"};
  return {lines.begin() + 1, lines.end() - 1};
}

// Whether `log` holds `line` as a whole line, or a line that begins with
// `start`.
bool LogHasLine(const std::string& log, const std::string& line) {
  return ("\n" + log).find("\n" + line + "\n") != std::string::npos;
}
bool LogHasLineStarting(const std::string& log, const std::string& start) {
  return ("\n" + log).find("\n" + start) != std::string::npos;
}

void CheckAnswer(const BrokenCase& c, const std::string& path, const Answer& want, const CgiResult& r,
                 const std::string& healthy) {
  const std::string where = c.name + " (" + path + ")";
  switch (want.kind) {
    case Answer::Kind::Page:
      EXPECT_EQ(r.output, healthy) << where << "\nstandard error: " << r.log;
      break;
    case Answer::Kind::Fallback:
      EXPECT_EQ(r.output, FallbackOutput("DatabaseError", want.text)) << where;
      break;
    case Answer::Kind::Error:
      EXPECT_EQ(r.output, ErrorOutput(Escaped(want.text), path)) << where;
      break;
    case Answer::Kind::AnyError:
      EXPECT_EQ(r.Head().rfind("Status: 500 Internal Server Error\r\n", 0), 0u) << where << "\n" << r.output;
      EXPECT_EQ(r.Body().rfind("<h1>Internal Application Error</h1>\r\n<p>", 0), 0u) << where << "\n" << r.output;
      EXPECT_NE(r.log, "") << where << ": nothing on standard error";
      break;
    case Answer::Kind::Empty:
      EXPECT_EQ(r.output, kEmptyResponse) << where;
      break;
    case Answer::Kind::BlankDisclaimer:
      EXPECT_EQ(r.Head().rfind("Status: 200 OK\r\n", 0), 0u) << where << "\n" << r.output.substr(0, 400);
      EXPECT_EQ(TextArea(r), std::vector<std::string>{""}) << where;
      break;
  }
}

// What a healthy site answers, for the rows whose pages must still work.
struct Healthy {
  std::string type_page, estimate;
};
const Healthy& HealthyOutputs(Backend backend) {
  static std::map<Backend, Healthy> healthy;
  if (!healthy.count(backend)) {
    Site site(SiteKind(Build::First, backend));
    SetUpSite(site);
    healthy[backend] = {site.Run({"/GetType", "Company=Plain", ""}).output,
                        site.Run({"/TradeRetail", "", EstimatePost()}).output};
  }
  return healthy[backend];
}

int FatalFailures() {
  const ::testing::TestResult* result = ::testing::UnitTest::GetInstance()->current_test_info()->result();
  int count = 0;
  for (int i = 0; i < result->total_part_count(); ++i) count += result->GetTestPartResult(i).fatally_failed();
  return count;
}

class BrokenFiles : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenFiles, GetsItsAnswer) {
  const BrokenCase& c = GetParam();
  KORVAN_SKIP_UNLESS_READY(SiteKind(Build::First, c.backend));
  const Healthy& healthy = HealthyOutputs(c.backend);
  ASSERT_NE(healthy.type_page.find("<select name=\"Veh_Type\""), std::string::npos) << healthy.type_page;
  ASSERT_NE(healthy.estimate.find("Estimated Trade Range:"), std::string::npos) << healthy.estimate;

  Site site(SiteKind(Build::First, c.backend));
  SetUpSite(site);
  const int fatal_before = FatalFailures();
  c.break_files(site);
  ASSERT_EQ(FatalFailures(), fatal_before) << c.name << ": the files could not be broken as the row says";
  const std::string untouched_path = site.dir() + "/" + c.untouched;
  const bool untouched_existed = !c.untouched.empty() && fs::exists(untouched_path);
  const std::string untouched_bytes = untouched_existed ? site.ReadFile(c.untouched) : "";

  CgiCall call{c.path, c.query, ""};
  call.as_nobody = c.as_nobody;
  CgiResult r = site.Run(call);
  EXPECT_EQ(r.exit_code, 0) << c.name;
  CheckAnswer(c, c.path, c.answer, r, healthy.type_page);
  for (const std::string& text : c.absent)
    EXPECT_EQ(r.output.find(text), std::string::npos) << c.name << ": the output holds " << text;
  std::string log = r.log;

  if (c.trade_retail) {
    CgiCall estimate{"/TradeRetail", "", EstimatePost()};
    estimate.as_nobody = c.as_nobody;
    CgiResult e = site.Run(estimate);
    EXPECT_EQ(e.exit_code, 0) << c.name;
    CheckAnswer(c, "/TradeRetail", *c.trade_retail, e, healthy.estimate);
    log += e.log;
  }

  if (!c.log_line.empty()) {
    EXPECT_TRUE(LogHasLine(log, c.log_line)) << c.name << ": standard error lacks the line " << c.log_line
                                             << "\nstandard error: " << log;
  }
  if (!c.log_start.empty()) {
    EXPECT_TRUE(LogHasLineStarting(log, c.log_start)) << c.name << ": no line of standard error begins with "
                                                      << c.log_start << "\nstandard error: " << log;
  }
  if (!c.untouched.empty()) {
    EXPECT_EQ(fs::exists(untouched_path), untouched_existed) << c.name << ": " << c.untouched;
    EXPECT_EQ(site.ReadFile(c.untouched), untouched_bytes) << c.name << ": " << c.untouched << " changed";
    for (const char* suffix : {"-wal", "-shm", "-journal"})
      EXPECT_FALSE(fs::exists(untouched_path + suffix)) << c.name << ": " << c.untouched << suffix << " was made";
  }
  if (c.hits) {
    EXPECT_EQ(site.SqlValue("SELECT HitCount FROM kv_Client WHERE ID = 1"), std::to_string(*c.hits)) << c.name;
  }
}

struct RowNamer {
  std::string operator()(const ::testing::TestParamInfo<BrokenCase>& row) const { return TestNameOf(row.param.name); }
};

INSTANTIATE_TEST_SUITE_P(Sqlite, BrokenFiles, ::testing::ValuesIn(Cases(Backend::Sqlite)), RowNamer());
INSTANTIATE_TEST_SUITE_P(Postgres, BrokenFiles, ::testing::ValuesIn(Cases(Backend::Postgres)), RowNamer());

}  // namespace
}  // namespace korvan_test
