// A whole request in one process: the input sets the request, RunCgiRequest
// answers it from a small database, and the answer must keep its shape
// whatever the request held.
//
// The input is five NUL-terminated values and the body:
//   PATH_INFO \0 QUERY_STRING \0 CONTENT_LENGTH \0 HTTP_HOST \0 SCRIPT_NAME \0 body
// An empty CONTENT_LENGTH stands for the size of the body; missing values
// are empty.
//
// The answer:
// - begins with "Status: " and a header block of the program's own header
//   lines, each ended by CR LF, none cut by a stray CR or LF;
// - has a Content-Length that equals the size of the page, when it has one,
//   and no page without one;
// - never holds text of the request as markup: the seeds and the dictionary
//   carry the marker "zq" behind < " ' &, and the page must never hold it
//   behind a raw one of them (a raw " is the program's own only where an
//   attribute value begins, after "=");
// - leaves on the error log only whole lines beginning "korvan: ", control
//   characters written out.
//
// The database is made once, and named in Dev2.udl beside the target, where
// the module looks for it.
#include "app/cgi_application.h"
#include "app/executable_dir.h"
#include "tests/fuzz/fuzz_check.h"

#include <sqlite3.h>

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef KORVAN_SCHEMA_SQL
#error "KORVAN_SCHEMA_SQL names the schema file"
#endif

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Writes `path` whole or not at all, as seen by another process reading it.
void WriteAtomically(const std::string& path, const std::string& content) {
  std::string temporary = path + ".new" + std::to_string(getpid());
  std::ofstream(temporary, std::ios::binary) << content;
  FUZZ_CHECK(std::rename(temporary.c_str(), path.c_str()) == 0, "cannot write " + path);
}

int ThisYear() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local.tm_year + 1900;
}

// Three clients (every flag; ranges only; none, with a name that needs
// escaping) and a catalogue that reaches every page: a young passenger car
// with mileage bands, an old one without, a motorcycle, a medium commercial
// vehicle. The latest value period is this year's month 3.
std::string FixtureSql() {
  const std::string y = std::to_string(ThisYear()), young = std::to_string(ThisYear() - 2),
                    old = std::to_string(ThisYear() - 12);
  return "INSERT INTO kv_Client (ID, Name, Title, Disclaimer, Logo, QQLogo, StyleSheet, ShowTrade, ShowRetail) VALUES "
         "(1,'Acme','Acme & Sons <Motors>',1,1,1,1,1,1),(2,'Plain','',0,0,0,0,1,1),(3,'O''Neil & Co','',0,0,0,0,0,0);"
         "INSERT INTO make (code, name) VALUES ('ARV','Arven'),('BOL','Bolt & Co'),('KES','Kestrel'),('HAU','Haulmark');"
         "INSERT INTO PublicationSection (Publication_Code) VALUES ('Q'),('B');"
         "INSERT INTO VehicleModel (Code, Name, Type_Code, Make_Code) VALUES "
         "('01','Aero','A','ARV'),('01','O''Neil','A','BOL'),('01','Hauler','M','HAU');"
         "INSERT INTO Vehicle (QQCode, Type_Code, Make_Code, Model_Code, Name) VALUES "
         "('ARV001','A','ARV','01','Aero 1.6 GL'),('ARV002','A','ARV','01','Aero 2.0 <GT>'),"
         "('BOL001','A','BOL','01','O''Neil S'),('KES001','C','KES','','Kestrel 250'),"
         "('HAU001','M','HAU','01','Hauler 8t');"
         "INSERT INTO Vehicle_PublicationSection (QQCode, PublicationSection_Code) VALUES "
         "('ARV001','Q'),('ARV002','B'),('BOL001','Q'),('KES001','Q'),('HAU001','B');"
         "INSERT INTO VehicleValue (QQCode, RegYear, Year, Month, Trade, Retail) VALUES "
         "('ARV001'," + young + "," + y + ",3,10010,12000),('ARV001'," + young + "," + y + ",2,9999,11999),"
         "('ARV002'," + young + "," + y + ",3,11000,13000),('ARV001'," + old + "," + y + ",3,3000,4000),"
         "('BOL001'," + young + "," + y + ",3,8000,9500),('KES001'," + young + "," + y + ",3,4000,5000),"
         "('HAU001'," + young + "," + y + ",3,50000,60000);"
         "INSERT INTO MileageBand (Type_Code, AgeFrom, AgeTo, Seq, Label, Lower, Upper, Exact) VALUES "
         "('A',0,4,1,'Low',0,20000,'A1'),('A',0,4,2,'average',20001,60000,'A2'),"
         "('A',0,4,3,'High',60001,250000,'A3'),('C',0,9,1,'Low',1,10000,'C1');"
         "INSERT INTO MileageAdjustment (Exact, Percent) VALUES ('A1',5),('A2',0),('A3',-10),('C1',4);"
         "INSERT INTO ConditionAdjustment (Code, Percent) VALUES ('PO',-15),('AV',-5),('GO',0),('VG',5);";
}

// A 31-bit FNV-1a hash: the database's user_version, so that a database made
// from another schema or another year's fixture is made again.
int FixtureVersion(const std::string& text) {
  uint32_t hash = 2166136261u;
  for (unsigned char c : text) hash = (hash ^ c) * 16777619u;
  return static_cast<int>(hash & 0x7FFFFFFF);
}

int UserVersion(const std::string& path) {
  sqlite3* db = nullptr;
  int version = -1;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
      version = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
  return version;
}

void CreateDatabase(const std::string& path, const std::string& sql, int version) {
  for (const char* suffix : {"", "-wal", "-shm"}) unlink((path + suffix).c_str());
  sqlite3* db = nullptr;
  FUZZ_CHECK(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK,
             "cannot create " + path);
  char* error = nullptr;
  const std::string all = sql + "PRAGMA user_version = " + std::to_string(version) + ";";
  int rc = sqlite3_exec(db, all.c_str(), nullptr, nullptr, &error);
  std::string message = error ? error : "";
  sqlite3_free(error);
  sqlite3_close(db);
  FUZZ_CHECK(rc == SQLITE_OK, "the fixture database: " + message);
}

// Where the database lies: in memory when /dev/shm can hold it, since every
// request closes the database, which syncs it, and a disk's syncs would
// set the pace of the fuzzer; beside the target otherwise. The folder is
// named after the target's folder, so that two builds do not share it.
std::string DatabaseDir() {
  const std::string exe_dir = ExecutableDir();
  const std::string memory = "/dev/shm/korvan-fuzz-" + std::to_string(getuid()) + "-" +
                             std::to_string(FixtureVersion(exe_dir));
  if (mkdir(memory.c_str(), 0700) == 0 || errno == EEXIST) {
    struct stat info;
    if (stat(memory.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == getuid() &&
        access(memory.c_str(), W_OK) == 0)
      return memory + "/";
  }
  return exe_dir;
}

// The site: the database, Dev2.udl beside the target naming it, and the
// disclaimer of the client that asks for one. Several processes of the
// target may start at once (libFuzzer's -jobs); a lock lets one of them
// make the database.
void MakeSite() {
  const std::string dir = ExecutableDir(), db_dir = DatabaseDir();
  const std::string db_path = db_dir + "fuzz_cgi_request.db";
  const std::string sql = ReadAll(KORVAN_SCHEMA_SQL) + FixtureSql();
  const int version = FixtureVersion(sql);

  int lock = open((db_dir + "fuzz_cgi_request.lock").c_str(), O_CREAT | O_RDWR, 0644);
  FUZZ_CHECK(lock >= 0 && flock(lock, LOCK_EX) == 0, "cannot lock the fuzz site in " + db_dir);
  if (UserVersion(db_path) != version) CreateDatabase(db_path, sql, version);
  const std::string link = "[oledb]\r\n; Everything after this line is an OLE DB initstring\r\n"
                           "Provider=SQLite;Data Source=" + db_path + "\r\n";
  if (ReadAll(dir + "Dev2.udl") != link) WriteAtomically(dir + "Dev2.udl", link);
  mkdir((dir + "Disclaimer").c_str(), 0755);
  const std::string disclaimer = "<b>Values are estimates only.</b>\r\nNo responsibility is accepted.\r\n";
  if (ReadAll(dir + "Disclaimer/Acme.txt") != disclaimer) WriteAtomically(dir + "Disclaimer/Acme.txt", disclaimer);
  flock(lock, LOCK_UN);
  close(lock);
}

struct Request {
  std::map<std::string, std::string> env;
  std::string body;
};

Request RequestOf(std::string_view input) {
  static const char* const kNames[] = {"PATH_INFO", "QUERY_STRING", "CONTENT_LENGTH", "HTTP_HOST", "SCRIPT_NAME"};
  Request request;
  std::string values[5];
  size_t start = 0;
  for (std::string& value : values) {
    size_t end = input.find('\0', start);
    if (end == std::string_view::npos) {
      start = input.size();
      break;
    }
    value = input.substr(start, end - start);
    start = end + 1;
  }
  request.body = input.substr(start);
  if (values[2].empty()) values[2] = std::to_string(request.body.size());
  for (size_t i = 0; i < 5; ++i) request.env[kNames[i]] = values[i];
  request.env["REQUEST_METHOD"] = request.body.empty() ? "GET" : "POST";
  request.env["SERVER_PROTOCOL"] = "HTTP/1.1";
  request.env["CONTENT_TYPE"] = "application/x-www-form-urlencoded";
  request.env["GATEWAY_INTERFACE"] = "CGI/1.1";
  return request;
}

// Runs the request; gives what it wrote to its output and to its log.
std::pair<std::string, std::string> Run(const Request& request) {
  TWebRequest::Environment env = [&request](const std::string& name) {
    auto it = request.env.find(name);
    return it == request.env.end() ? std::string() : it->second;
  };
  std::string body = request.body;
  std::FILE* in = body.empty() ? std::fopen("/dev/null", "r") : fmemopen(body.data(), body.size(), "r");
  char* out_bytes = nullptr;
  char* log_bytes = nullptr;
  size_t out_size = 0, log_size = 0;
  std::FILE* out = open_memstream(&out_bytes, &out_size);
  std::FILE* log = open_memstream(&log_bytes, &log_size);
  FUZZ_CHECK(in && out && log, "cannot open the request's streams");
  RunCgiRequest(env, in, out, log);
  std::fclose(in);
  std::fclose(out);
  std::fclose(log);
  std::pair<std::string, std::string> written(std::string(out_bytes, out_size), std::string(log_bytes, log_size));
  std::free(out_bytes);
  std::free(log_bytes);
  return written;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

void CheckOutput(const std::string& input, const std::string& output) {
  const std::string context = "input " + fuzz::Shown(input) + "\noutput " + fuzz::Shown(output);
  FUZZ_CHECK(output.rfind("Status: ", 0) == 0, context);
  const size_t end = output.find("\r\n\r\n");
  FUZZ_CHECK(end != std::string::npos, context);
  const std::string head = output.substr(0, end + 2), page = output.substr(end + 4);

  std::string content_length;
  bool has_length = false;
  for (size_t start = 0; start < head.size();) {
    size_t line_end = head.find("\r\n", start);
    std::string line = head.substr(start, line_end - start);
    start = line_end + 2;
    FUZZ_CHECK(line.find_first_of("\r\n") == std::string::npos, context);
    if (line.rfind("Content-Length: ", 0) == 0) {
      FUZZ_CHECK(!has_length, context);
      has_length = true;
      content_length = line.substr(16);
    } else {
      FUZZ_CHECK(line.rfind("Status: 200 ", 0) == 0 || line.rfind("Status: 500 ", 0) == 0 ||
                     line == "Content-Type: text/html; charset=utf-8" || line == "Content:",
                 "header line " + fuzz::Shown(line) + "\n" + context);
    }
  }
  if (has_length)
    FUZZ_CHECK(content_length == std::to_string(page.size()), "Content-Length " + content_length + "\n" + context);
  else
    FUZZ_CHECK(page.empty(), context);

  for (size_t at = 1; at + 1 < page.size(); ++at) {
    if (Lower(page[at]) != 'z' || Lower(page[at + 1]) != 'q') continue;
    const char before = page[at - 1];
    const bool raw = before == '<' || before == '&' || before == '\'' ||
                     (before == '"' && (at < 2 || page[at - 2] != '=')) ||
                     (before == '/' && at >= 2 && page[at - 2] == '<');
    FUZZ_CHECK(!raw, "request text as markup at " + std::to_string(at - 1) + ": " +
                         fuzz::Shown(page.substr(at > 40 ? at - 40 : 0, 80)) + "\n" + context);
  }
}

void CheckLog(const std::string& input, const std::string& log) {
  const std::string context = "input " + fuzz::Shown(input) + "\nlog " + fuzz::Shown(log);
  FUZZ_CHECK(log.empty() || log.back() == '\n', context);
  for (size_t start = 0; start < log.size();) {
    size_t end = log.find('\n', start);
    std::string line = log.substr(start, end - start);
    start = end + 1;
    FUZZ_CHECK(line.rfind("korvan: ", 0) == 0, context);
    for (char c : line)
      FUZZ_CHECK(static_cast<unsigned char>(c) >= 32 && c != 127, "control character in " + fuzz::Shown(line));
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  MakeSite();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(fuzz::AsText(data, size));
  const auto [output, log] = Run(RequestOf(input));
  CheckOutput(input, output);
  CheckLog(input, log);
  return 0;
}
