#include "tests/support/cgi_site.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace korvan_test {

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void Exec(const std::string& db_path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
  sqlite3_busy_timeout(db, 10000);
  char* error = nullptr;
  int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
  std::string message = error ? error : "";
  sqlite3_free(error);
  sqlite3_close(db);
  ASSERT_EQ(rc, SQLITE_OK) << message << "\nin: " << sql;
}

// Writes all of `data` to `fd`, then closes it.
void Feed(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(fd);
}

}  // namespace

std::string CgiResult::Body() const {
  size_t end = output.find("\r\n\r\n");
  if (output.rfind("Status: ", 0) != 0 || end == std::string::npos) return output;
  return output.substr(end + 4);
}

std::string CgiResult::Head() const {
  size_t end = output.find("\r\n\r\n");
  if (output.rfind("Status: ", 0) != 0 || end == std::string::npos) return "";
  return output.substr(0, end + 4);
}

std::vector<std::string> CgiResult::Lines() const {
  std::vector<std::string> lines;
  std::string body = Body();
  size_t start = 0;
  for (size_t at; (at = body.find("\r\n", start)) != std::string::npos; start = at + 2)
    lines.push_back(body.substr(start, at - start));
  if (start < body.size()) lines.push_back(body.substr(start));
  return lines;
}

Site::Site(Build build) {
  char pattern[] = "/tmp/korvan-site-XXXXXX";
  dir_ = mkdtemp(pattern);
  std::string exe = build == Build::First ? KORVAN_FIRST_EXE : KORVAN_SECOND_EXE;
  fs::copy_file(exe, dir_ + "/korvan.exe");
  WriteFile("Dev2.udl", "[oledb]\r\n; Everything after this line is an OLE DB initstring\r\n"
                        "Provider=SQLite;Data Source=korvan.db\r\n");
  Exec(db_path(), ReadAll(KORVAN_SCHEMA_SQL));
}

Site::~Site() {
  std::error_code ignored;
  fs::remove_all(dir_, ignored);
}

void Site::Sql(const std::string& sql) const { Exec(db_path(), sql); }

std::string Site::SqlValue(const std::string& sql) const {
  sqlite3* db = nullptr;
  sqlite3_open_v2(db_path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* stmt = nullptr;
  std::string value;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW &&
      sqlite3_column_type(stmt, 0) != SQLITE_NULL)
    value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return value;
}

void Site::WriteFile(const std::string& relative, const std::string& content) const {
  fs::path path = fs::path(dir_) / relative;
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

void Site::RemoveFile(const std::string& relative) const { fs::remove(fs::path(dir_) / relative); }

CgiResult Site::Run(const CgiCall& call) const {
  std::map<std::string, std::string> env = {
      {"GATEWAY_INTERFACE", "CGI/1.1"},
      {"REQUEST_METHOD", call.body.empty() ? "GET" : "POST"},
      {"SERVER_PROTOCOL", "HTTP/1.1"},
      {"HTTP_HOST", "localhost:8080"},
      {"SCRIPT_NAME", "/cgi-bin/korvan.exe"},
      {"PATH_INFO", call.path_info},
      {"QUERY_STRING", call.query},
      {"CONTENT_LENGTH", std::to_string(call.body.size())},
      {"CONTENT_TYPE", "application/x-www-form-urlencoded"},
      {"PATH", "/usr/bin:/bin"},
  };
  for (const auto& [name, value] : call.env) env[name] = value;
  for (const auto& name : call.unset) env.erase(name);
  std::vector<std::string> entries;
  for (const auto& [name, value] : env) entries.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& e : entries) envp.push_back(e.data());
  envp.push_back(nullptr);

  // A program that answers without reading all of its input closes the
  // pipe early; writing on must not kill the test.
  signal(SIGPIPE, SIG_IGN);
  int in_pipe[2], out_pipe[2];
  if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0) return {};
  std::string program = dir_ + "/korvan.exe";
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    close(in_pipe[0]); close(in_pipe[1]); close(out_pipe[0]); close(out_pipe[1]);
    char* argv[] = {program.data(), nullptr};
    execve(program.c_str(), argv, envp.data());
    _exit(127);
  }
  close(in_pipe[0]);
  close(out_pipe[1]);
  Feed(in_pipe[1], call.body);
  CgiResult result;
  char buffer[65536];
  for (ssize_t n; (n = read(out_pipe[0], buffer, sizeof buffer)) > 0;) result.output.append(buffer, static_cast<size_t>(n));
  close(out_pipe[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

std::string ClientRow(int id, const std::string& name, const std::string& title, bool disclaimer, bool logo,
                      bool qqlogo, bool stylesheet, bool show_trade, bool show_retail) {
  auto quote = [](const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
  };
  std::ostringstream sql;
  sql << "INSERT INTO kv_Client (ID, Name, Title, Disclaimer, Logo, QQLogo, StyleSheet, ShowTrade, ShowRetail) VALUES ("
      << id << ", " << quote(name) << ", " << quote(title) << ", " << disclaimer << ", " << logo << ", " << qqlogo
      << ", " << stylesheet << ", " << show_trade << ", " << show_retail << ");";
  return sql.str();
}

std::string CrLf(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) out += line + "\r\n";
  return out;
}

std::string FormEncode(const std::string& value) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : value) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '*') out += static_cast<char>(c);
    else if (c == ' ') out += '+';
    else { out += '%'; out += hex[c >> 4]; out += hex[c & 15]; }
  }
  return out;
}

}  // namespace korvan_test
