// The long-running program under FastCGI: request after request on one
// process and one database connection, each answered as a CGI process of
// its own would answer it, through failures, a changed data link file, a
// database file replaced or removed, a database session that the server
// ends, and connections that send no whole request.
#include "tests/cgi/browser_form.h"
#include "tests/cgi/wizard_fixture.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace korvan_test {
namespace {

const std::string kClients =
    ClientRow(ClientSpec(1, "Plain")) +
    ClientRow(ClientSpec(2, "Careful").Title("Careful <Motors>").Disclaimer().ShowRetail(false)) +
    ClientRow(ClientSpec(3, "Branded").Title("Branded").Logo().QQLogo().StyleSheet().ShowTrade(false));

class FastCgi : public ::testing::TestWithParam<Build> {};

// What one request leaves behind (client, choices, hidden values, an error)
// must not reach the next: a mixed run of requests gives the same bytes,
// one by one, as CGI processes give them, all from one FastCGI process.
TEST_P(FastCgi, RequestAfterRequestEachAnswersAsItsOwnCgiProcessWould) {
  Site cgi(SiteKind(GetParam(), Backend::Sqlite, Gateway::Cgi));
  Site fastcgi(SiteKind(GetParam(), Backend::Sqlite, Gateway::FastCgi));
  for (const Site* site : {&cgi, &fastcgi}) {
    site->Sql(kClients + WizardCatalogue());
    site->WriteFile("Disclaimer/Careful.txt", "Estimates only.\n");
  }
  const std::string estimate =
      "mileage=HIGH+%2860001+-+250000%29&rdcondition=2&Veh_Type=PASSENGER&VehicleType=A&RegYear=" + YearsAgo(2) +
      "&make=Arven&VehicleMake=ARV&ModelCode=01&Model=Aero&variant=Aero+1.6+GL&QQCode=ARV001&Company_Name=";
  const std::vector<CgiCall> calls = {
      {"/form", "Company=Careful", ""},
      {"/form", "Company=Plain", ""},
      {"/GetMake", "", "Company_Name=Branded&Veh_Type=PASSENGER"},
      {"/TradeRetail", "", estimate + "Careful"},
      {"/GetType", "Company=%G1", ""},  // a malformed escape: the error response
      {"/GetMake", "", "Company_Name=Plain&Veh_Type=MOTORCYCLES"},
      {"/form", "Company=Nobody", ""},  // no such client: an empty page
      {"/TradeRetail", "", estimate + "Plain"},
      {"/GetModel", "", "Company_Name=Plain&Veh_Type=PASSENGER&VehicleType=A&make=Arven&RegYear=" + YearsAgo(2)},
      {"/GetDisclaimer", "Company=Careful", ""},
      {"/TradeRetail", "", estimate + "Branded"},
      {"/nowhere", "Company=Plain", ""},
      {"/GetType", "Company=Branded", ""},
  };
  pid_t first_pid = -1;
  for (size_t i = 0; i < calls.size(); ++i) {
    CgiResult want = cgi.Run(calls[i]);
    CgiResult got = fastcgi.Run(calls[i]);
    EXPECT_EQ(got.output, want.output) << "request " << i + 1 << ": " << calls[i].path_info;
    EXPECT_EQ(got.log, want.log) << "request " << i + 1;
    if (i == 0) first_pid = fastcgi.ProgramPid();
    EXPECT_EQ(fastcgi.ProgramPid(), first_pid) << "request " << i + 1 << " was served by another process";
  }
  EXPECT_EQ(fastcgi.SqlRows("SELECT ID, HitCount FROM kv_Client ORDER BY ID"),
            cgi.SqlRows("SELECT ID, HitCount FROM kv_Client ORDER BY ID"));
}

// Dev2.udl is read when the connection opens, and looked at before every
// request: a changed file is taken up by the next request, with or without
// SIGHUP, and the process goes on serving.
TEST_P(FastCgi, ADataLinkFileChangeIsTakenUpByTheNextRequest) {
  Site site(SiteKind(GetParam(), Backend::Sqlite, Gateway::FastCgi));
  site.Sql(kClients);
  // A second database beside the first, whose client Plain has a title.
  Site other(SiteKind(GetParam(), Backend::Sqlite));
  other.Sql(ClientRow(ClientSpec(1, "Plain").Title("The Other Database")));
  std::filesystem::copy_file(other.db_path(), site.dir() + "/other.db");
  const CgiCall entry{"/GetType", "Company=Plain", ""};
  const std::string title = "The Other Database";
  CgiResult before = site.Run(entry);
  ASSERT_EQ(before.output.find(title), std::string::npos);
  const pid_t pid = site.ProgramPid();

  // A new file moved over the old one, without SIGHUP.
  std::ofstream(site.dir() + "/Dev2.udl.new", std::ios::binary) << "[oledb]\r\nProvider=SQLite;Data Source=other.db\r\n";
  std::filesystem::rename(site.dir() + "/Dev2.udl.new", site.dir() + "/Dev2.udl");
  CgiResult moved = site.Run(entry);
  EXPECT_NE(moved.output.find(title), std::string::npos);
  EXPECT_NE(moved.log.find("korvan: FastCGI: opening the database afresh: the data link file '"), std::string::npos)
      << moved.log;
  // Written in place, without SIGHUP.
  std::ofstream(site.dir() + "/Dev2.udl", std::ios::binary) << "[oledb]\r\nProvider=SQLite;Data Source=korvan.db\r\n";
  EXPECT_EQ(site.Run(entry).output, before.output);
  // Written through the site, which sends SIGHUP as an operator would.
  site.WriteFile("Dev2.udl", "[oledb]\r\nProvider=SQLite;Data Source=other.db\r\n");
  EXPECT_NE(site.Run(entry).output.find(title), std::string::npos);
  // A data link that fails gives the fallback response, and the process
  // serves the next request once the file is mended.
  site.WriteFile("Dev2.udl", "[oledb]\r\nProvider=SQLite;Data Source=gone.db\r\n");
  EXPECT_EQ(site.Run(entry).output.rfind("Status: 500 The SQLite database 'gone.db' does not exist\r\n", 0), 0u);
  site.WriteFile("Dev2.udl", "[oledb]\r\nProvider=SQLite;Data Source=korvan.db\r\n");
  EXPECT_EQ(site.Run(entry).output, before.output);
  EXPECT_EQ(site.ProgramPid(), pid);
}

// The database server ends the program's session (a restart, a failover,
// an administrator): the request that finds it gone gets the error
// response, and the next one is served on a new session.
TEST_P(FastCgi, ASessionTheServerEndedIsOpenedAfreshForTheNextRequest) {
  KORVAN_SKIP_UNLESS_READY(SiteKind(GetParam(), Backend::Postgres));
  Site site(SiteKind(GetParam(), Backend::Postgres, Gateway::FastCgi));
  site.Sql(kClients + WizardCatalogue());
  const CgiCall entry{"/GetType", "Company=Plain", ""};
  const CgiResult healthy = site.Run(entry);
  ASSERT_EQ(healthy.output.rfind("Status: 200 OK\r\n", 0), 0u) << healthy.output;
  const pid_t pid = site.ProgramPid();
  site.Sql("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
           "WHERE datname = current_database() AND pid <> pg_backend_pid();");
  CgiResult broken = site.Run(entry);
  EXPECT_EQ(broken.output.rfind("Status: 500 ", 0), 0u) << broken.output;
  EXPECT_EQ(site.Run(entry).output, healthy.output);
  EXPECT_EQ(site.ProgramPid(), pid);
}

INSTANTIATE_TEST_SUITE_P(BothBuilds, FastCgi, ::testing::Values(Build::First, Build::Second), BuildNamer());

// The tests below are of the long-running process's server, which both
// builds share: they run the first build.

CgiCall EstimateOf(const std::string& client) {
  return {"/TradeRetail", "",
          "mileage=HIGH+%2860001+-+250000%29&rdcondition=2&Veh_Type=PASSENGER&VehicleType=A&RegYear=" + YearsAgo(2) +
              "&make=Arven&VehicleMake=ARV&ModelCode=01&Model=Aero&variant=Aero+1.6+GL&QQCode=ARV001&Company_Name=" +
              client};
}

void RemoveDatabaseFiles(const Site& site) {
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(site.db_path() + suffix);
}

// A database file removed, or replaced by a new one at its path, is what
// the next request meets: the process does not go on with the file it has
// open. (The new file comes in whole, by rename, with the old one's -wal
// and -shm gone, as when an operator removes korvan.db* and loads anew.)
TEST(FastCgiDatabaseFile, IsFollowedWhenReplacedAndFailsWhenRemoved) {
  Site site(SiteKind(Build::First, Backend::Sqlite, Gateway::FastCgi));
  site.Sql(kClients + WizardCatalogue());
  Site other(SiteKind(Build::First, Backend::Sqlite));
  other.Sql(ClientRow(ClientSpec(1, "Plain").Title("The New Database")) + WizardCatalogue());
  const std::string title = "The New Database";
  CgiResult before = site.Run(EstimateOf("Plain"));
  ASSERT_EQ(before.output.rfind("Status: 200 OK\r\n", 0), 0u) << before.output;
  ASSERT_EQ(before.output.find(title), std::string::npos);
  const pid_t pid = site.ProgramPid();

  // Replaced: a new file moved over the path.
  RemoveDatabaseFiles(site);
  std::filesystem::copy_file(other.db_path(), site.dir() + "/korvan.db.new");
  std::filesystem::rename(site.dir() + "/korvan.db.new", site.db_path());
  CgiResult replaced = site.Run(EstimateOf("Plain"));
  EXPECT_EQ(replaced.output.rfind("Status: 200 OK\r\n", 0), 0u) << replaced.output;
  EXPECT_NE(replaced.output.find(title), std::string::npos);
  EXPECT_EQ(site.SqlValue("SELECT HitCount FROM kv_Client WHERE ID = 1"), "1") << "the hit went elsewhere";
  EXPECT_NE(replaced.log.find("korvan: FastCGI: opening the database afresh: the database file was replaced or "
                              "removed\n"),
            std::string::npos)
      << replaced.log;

  // Removed: every request fails as with a missing database, until a file
  // is there again.
  RemoveDatabaseFiles(site);
  for (int i = 0; i < 2; ++i) {
    CgiResult gone = site.Run(EstimateOf("Plain"));
    EXPECT_EQ(gone.output.rfind("Status: 500 The SQLite database 'korvan.db' does not exist\r\n", 0), 0u)
        << "request " << i + 1 << ": " << gone.output;
  }
  std::filesystem::copy_file(other.db_path(), site.db_path());
  CgiResult back = site.Run(EstimateOf("Plain"));
  EXPECT_NE(back.output.find(title), std::string::npos) << back.output;
  EXPECT_EQ(site.SqlValue("SELECT HitCount FROM kv_Client WHERE ID = 1"), "1");
  EXPECT_EQ(site.ProgramPid(), pid);
}

// A FastCGI record as a web server writes it, for request 1.
std::string Record(unsigned char type, const std::string& content) {
  std::string record = {1, static_cast<char>(type), 0, 1, static_cast<char>(content.size() >> 8),
                        static_cast<char>(content.size() & 0xff), 0, 0};
  return record + content;
}

// A name-value pair of a params record; both shorter than 128 bytes.
std::string Pair(const std::string& name, const std::string& value) {
  return std::string{static_cast<char>(name.size()), static_cast<char>(value.size())} + name + value;
}

// A whole GET request for /GetType of client Plain: the begin record, the
// parameters and the (empty) body, in the pieces a web server sends.
std::vector<std::string> RequestPieces() {
  std::string params = Pair("GATEWAY_INTERFACE", "CGI/1.1") + Pair("REQUEST_METHOD", "GET") +
                       Pair("SERVER_PROTOCOL", "HTTP/1.1") + Pair("HTTP_HOST", "localhost:8080") +
                       Pair("SCRIPT_NAME", "/cgi-bin/korvan.exe") + Pair("PATH_INFO", "/GetType") +
                       Pair("QUERY_STRING", "Company=Plain");
  const char kResponder[8] = {0, 1, 0, 0, 0, 0, 0, 0};
  return {Record(1, std::string(kResponder, sizeof kResponder)), Record(4, params) + Record(4, ""), Record(5, "")};
}

bool SendAll(int fd, const std::string& bytes) {
  return send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

struct Answer {
  std::string out;     // the stdout stream's content
  bool ended = false;  // the end-request record came
  bool hung = false;   // nothing more came for the whole wait
};

// Reads the records of request 1 until the end-request record, the end of
// the connection, or a minute without a byte (a hang).
Answer ReadAnswer(int fd) {
  Answer answer;
  std::string bytes;
  char buffer[65536];
  for (;;) {
    while (bytes.size() >= 8) {
      size_t length = (static_cast<unsigned char>(bytes[4]) << 8) + static_cast<unsigned char>(bytes[5]);
      size_t whole = 8 + length + static_cast<unsigned char>(bytes[6]);
      if (bytes.size() < whole) break;
      if (bytes[1] == 6) answer.out += bytes.substr(8, length);
      if (bytes[1] == 3) answer.ended = true;
      bytes.erase(0, whole);
    }
    if (answer.ended) return answer;
    pollfd ready = {fd, POLLIN, 0};
    if (poll(&ready, 1, 60000) <= 0) {
      answer.hung = true;
      return answer;
    }
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) return answer;
    bytes.append(buffer, static_cast<size_t>(got));
  }
}

int ConnectUnix(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

int ConnectTcp(const std::string& ip, int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, ip.c_str(), &address.sin_addr);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// The answer to the whole request sent at once on a new connection to
// `ip`:`port`.
Answer AskOverTcp(const std::string& ip, int port) {
  int fd = ConnectTcp(ip, port);
  if (fd < 0) return {};
  std::string request;
  for (const std::string& piece : RequestPieces()) request += piece;
  Answer answer = SendAll(fd, request) ? ReadAnswer(fd) : Answer{};
  close(fd);
  return answer;
}

// Connections that send no whole request beside a web server's request:
// the process closes each within its few seconds and answers the request,
// which waited its turn. The bound on the wait is the test's 30 s, far
// above the process's limit: only a hang fails.
TEST(FastCgiServer, AConnectionThatSendsNoWholeRequestCannotHoldTheProcess) {
  Site site(SiteKind(Build::First, Backend::Sqlite, Gateway::FastCgi));
  site.Sql(kClients);
  const CgiCall entry{"/GetType", "Company=Plain", ""};
  const CgiResult healthy = site.Run(entry);
  ASSERT_EQ(healthy.output.rfind("Status: 200 OK\r\n", 0), 0u) << healthy.output;
  const std::string begin = RequestPieces()[0];
  struct Held {
    const char* name;
    std::string sent;
    bool a_byte_at_a_time;  // a byte every 700 ms: each read gets something
  };
  for (const Held& held : std::vector<Held>{{"nothing", "", false},
                                            {"six bytes of a record header", begin.substr(0, 6), false},
                                            {"a begin record a byte at a time", begin, true}}) {
    SCOPED_TRACE(held.name);
    int fd = ConnectUnix(site.ProgramSocket());
    ASSERT_GE(fd, 0);
    std::thread trickle;
    if (held.a_byte_at_a_time) {
      trickle = std::thread([fd, bytes = held.sent] {
        for (char byte : bytes) {
          if (!SendAll(fd, std::string(1, byte))) return;
          std::this_thread::sleep_for(std::chrono::milliseconds(700));
        }
      });
    } else {
      ASSERT_TRUE(SendAll(fd, held.sent));
    }
    CgiResult answered = site.Run(entry);
    EXPECT_FALSE(answered.hung);
    EXPECT_EQ(answered.output, healthy.output);
    // The process closed the held connection.
    pollfd closed = {fd, POLLIN, 0};
    char byte;
    EXPECT_TRUE(poll(&closed, 1, 10000) == 1 && read(fd, &byte, 1) <= 0) << "the connection is still open";
    shutdown(fd, SHUT_RDWR);  // ends the trickle
    if (trickle.joinable()) trickle.join();
    close(fd);
  }
}

// A web server that sends its request in pieces, a second apart, is
// answered: the time limit is for a request that does not come, not for
// one that is under way.
TEST(FastCgiServer, ARequestSentInPiecesIsAnswered) {
  Site site(SiteKind(Build::First, Backend::Sqlite, Gateway::FastCgi));
  site.Sql(kClients);
  const CgiResult healthy = site.Run({"/GetType", "Company=Plain", ""});
  ASSERT_EQ(healthy.output.rfind("Status: 200 OK\r\n", 0), 0u) << healthy.output;
  int fd = ConnectUnix(site.ProgramSocket());
  ASSERT_GE(fd, 0);
  for (const std::string& piece : RequestPieces()) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ASSERT_TRUE(SendAll(fd, piece));
  }
  Answer answer = ReadAnswer(fd);
  close(fd);
  EXPECT_TRUE(answer.ended);
  EXPECT_EQ(answer.out, healthy.output);
}

// The site's program run as `korvan.exe --fastcgi ADDRESS` by hand, with
// `variables` as its whole environment; ended when the test ends.
class ListeningProgram {
 public:
  ListeningProgram(const Site& site, const std::string& address, std::vector<std::string> variables) {
    std::string path = site.dir() + "/korvan.exe";
    std::vector<std::string> words = {path, "--fastcgi", address};
    std::vector<char*> argv, envp;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    for (auto& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~ListeningProgram() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  ListeningProgram(const ListeningProgram&) = delete;
  ListeningProgram& operator=(const ListeningProgram&) = delete;

  // Waits until a connection to `ip`:`port` is taken; false after 10 s.
  bool AwaitListening(const std::string& ip, int port) const {
    for (int tries = 0; tries < 1000 && pid_ > 0; ++tries) {
      int fd = ConnectTcp(ip, port);
      if (fd >= 0) {
        close(fd);
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

 private:
  pid_t pid_ = -1;
};

// A TCP port that was free a moment ago.
int FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

// An IPv4 address of this machine other than loopback, or "".
std::string OtherAddress() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return "";
  std::string found;
  for (ifaddrs* at = list; at && found.empty(); at = at->ifa_next) {
    if (!at->ifa_addr || at->ifa_addr->sa_family != AF_INET || (at->ifa_flags & IFF_LOOPBACK) ||
        !(at->ifa_flags & IFF_UP))
      continue;
    char text[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(at->ifa_addr)->sin_addr, text, sizeof text);
    found = text;
  }
  freeifaddrs(list);
  return found;
}

// `--fastcgi :PORT` listens on the loopback address only: a web server on
// another machine must be named (0.0.0.0:PORT).
TEST(FastCgiServer, APortAloneListensOnTheLoopbackAddressOnly) {
  const std::string other = OtherAddress();
  if (other.empty()) GTEST_SKIP() << "this machine has no address but loopback";
  Site site(SiteKind(Build::First, Backend::Sqlite, Gateway::Cgi));
  site.Sql(kClients);
  const int port = FreePort();
  ListeningProgram program(site, ":" + std::to_string(port), {"PATH=/usr/bin:/bin"});
  ASSERT_TRUE(program.AwaitListening("127.0.0.1", port));
  Answer answer = AskOverTcp("127.0.0.1", port);
  EXPECT_EQ(answer.out.rfind("Status: 200 OK\r\n", 0), 0u) << answer.out;
  int fd = ConnectTcp(other, port);
  EXPECT_LT(fd, 0) << "reachable on " << other;
  if (fd >= 0) close(fd);
}

// On every address, FCGI_WEB_SERVER_ADDRS names the web servers that may
// connect: another address's connection is closed unanswered.
TEST(FastCgiServer, OnlyTheWebServersThatFcgiWebServerAddrsListsAreAnswered) {
  const std::string other = OtherAddress();
  if (other.empty()) GTEST_SKIP() << "this machine has no address but loopback";
  Site site(SiteKind(Build::First, Backend::Sqlite, Gateway::Cgi));
  site.Sql(kClients);
  const int port = FreePort();
  ListeningProgram program(site, "0.0.0.0:" + std::to_string(port),
                           {"PATH=/usr/bin:/bin", "FCGI_WEB_SERVER_ADDRS=192.0.2.250," + other});
  ASSERT_TRUE(program.AwaitListening(other, port));
  Answer listed = AskOverTcp(other, port);
  EXPECT_EQ(listed.out.rfind("Status: 200 OK\r\n", 0), 0u) << listed.out;
  Answer unlisted = AskOverTcp("127.0.0.1", port);
  EXPECT_FALSE(unlisted.hung);
  EXPECT_FALSE(unlisted.ended);
  EXPECT_EQ(unlisted.out, "");
}

}  // namespace
}  // namespace korvan_test
