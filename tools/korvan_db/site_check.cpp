#include "tools/korvan_db/site_check.h"

#include "app/text.h"
#include "db/connection.h"
#include "db/data_link.h"
#include "db/query.h"
#include "tools/korvan_db/dialect.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

namespace korvan_db {

namespace {

// The web server's user, as the kernel will judge its access.
struct User {
  std::string name;
  uid_t uid = 0;
  std::vector<gid_t> groups;
};

User UserNamed(const std::string& name) {
  struct passwd* entry = getpwnam(name.c_str());
  if (!entry) throw std::runtime_error("there is no user " + name + " on this machine; name the web server's with --user");
  User user{name, entry->pw_uid, {}};
  int count = 64;
  user.groups.resize(static_cast<size_t>(count));
  if (getgrouplist(name.c_str(), entry->pw_gid, user.groups.data(), &count) < 0) {
    user.groups.resize(static_cast<size_t>(count));
    getgrouplist(name.c_str(), entry->pw_gid, user.groups.data(), &count);
  }
  user.groups.resize(static_cast<size_t>(count));
  return user;
}

// Whether `user` may use `path` in the way `want` says (4 read, 2 write,
// 1 search or run), by the file's owner, group and mode, and whether it
// may reach it (search every folder above it).
bool May(const User& user, const std::string& path, int want) {
  if (user.uid == 0) return access(path.c_str(), F_OK) == 0;
  auto allowed = [&](const struct stat& info, int bits) {
    int granted;
    if (info.st_uid == user.uid) granted = (info.st_mode >> 6) & 7;
    else {
      bool member = false;
      for (gid_t g : user.groups) member = member || g == info.st_gid;
      granted = member ? (info.st_mode >> 3) & 7 : info.st_mode & 7;
    }
    return (granted & bits) == bits;
  };
  for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
    struct stat folder;
    if (stat(path.substr(0, at).c_str(), &folder) != 0 || !allowed(folder, 1)) return false;
  }
  struct stat info;
  return stat(path.c_str(), &info) == 0 && allowed(info, want);
}

bool IsRegularFile(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The tables and columns the pages read, and the procedures they call.
// Two tables are not needed by every page: a SQLite database without the
// published makes probes every make instead (slower), and one without the
// hit history counts hits all the same, by client only. The API keys are
// korvan-api's: needed only where that program is served beside korvan.
enum class Need { Pages, Faster, History, Api };
struct TableUse {
  const char* table;
  const char* columns;
  Need need = Need::Pages;
};
constexpr TableUse kTables[] = {
    {"kv_Client", "ID, Name, Disclaimer, Logo, QQLogo, StyleSheet, Title, ShowTrade, ShowRetail, HitCount"},
    {"make", "code, name"},
    {"make_published", "Type_Code, code, name", Need::Faster},
    {"Vehicle", "QQCode, Type_Code, Make_Code, Model_Code, Name"},
    {"VehicleModel", "Code, Name, Type_Code, Make_Code"},
    {"PublicationSection", "Publication_Code"},
    {"Vehicle_PublicationSection", "QQCode, PublicationSection_Code"},
    {"VehicleValue", "QQCode, RegYear, Year, Month, Trade, Retail"},
    {"MileageBand", "Type_Code, AgeFrom, AgeTo, Seq, Label, Lower, Upper, Exact"},
    {"MileageAdjustment", "Exact, Percent"},
    {"ConditionAdjustment", "Code, Percent"},
    {"kv_HitDay", "ClientID, Day, Hits", Need::History},
    {"kv_ApiKey", "ID, ClientID, KeyHash, KeyStart, Created, Revoked", Need::Api},
};
// korvan-api's names in a site folder: as built, or named like korvan.exe.
constexpr const char* kApiPrograms[] = {"korvan-api", "korvan-api.exe"};
constexpr const char* kProcedures[] = {"KV_UpdateCounter", "KV_GetMileage", "KV_GetExactRange",
                                       "GetEstimatedTradeAndRetail"};

class SiteCheck {
 public:
  SiteCheck(const std::string& folder, const std::string& user)
      : folder_(folder.empty() || folder.back() == '/' ? folder : folder + "/"), user_(UserNamed(user)) {
    for (const char* program : kApiPrograms) api_ = api_ || IsRegularFile(folder_ + program);
  }

  std::vector<Finding> Run() {
    if (CheckDataLink()) CheckDatabase();
    return findings_;
  }

 private:
  void Problem(const std::string& text) { findings_.push_back({true, text}); }
  void Note(const std::string& text) { findings_.push_back({false, text}); }

  bool CheckDataLink() {
    const std::string path = folder_ + "Dev2.udl";
    if (!IsRegularFile(path)) {
      Problem(path + " is missing: write the data link file beside korvan.exe (docs/deploy.md, step 1)");
      return false;
    }
    if (!May(user_, path, 4)) {
      Problem(path + " cannot be read by " + user_.name + ": chmod 640 it, group " + user_.name);
      return false;
    }
    try {
      link_ = db::DataLink::ReadFile(path);
    } catch (const std::exception& e) {
      Problem(path + ": " + e.what());
      return false;
    }
    provider_ = link_.Get("Provider");
    if (!SameText(provider_, "SQLite") && !SameText(provider_, "PostgreSQL")) {
      Problem(path + " names the provider '" + provider_ + "': write Provider=SQLite or Provider=PostgreSQL");
      return false;
    }
    return true;
  }

  void CheckDatabase() {
    if (SameText(provider_, "SQLite") && !CheckSqliteFiles()) return;
    if (SameText(provider_, "PostgreSQL") && !IsRegularFile(folder_ + "korvan-postgres.so")) {
      Problem(folder_ + "korvan-postgres.so is missing: the program loads it from beside itself; copy "
              "build/lib/korvan-postgres.so there");
      return;
    }
    db::Connection connection;
    connection.SetConnectionString("FILE NAME=" + folder_ + "Dev2.udl");
    try {
      connection.Open(folder_, db::Usage::Operator);
    } catch (const std::exception& e) {
      Problem(std::string("the database does not open: ") + e.what());
      return;
    }
    const Dialect& dialect = DialectOf(provider_);
    bool schema = CheckSchema(connection, dialect);
    if (schema) {
      CheckClients(connection);
      CheckCatalogue(connection, dialect);
    }
    connection.Close();
  }

  bool CheckSqliteFiles() {
    std::string source = link_.Get("Data Source");
    if (source.empty()) {
      Problem("Dev2.udl names no Data Source: write Data Source=data/korvan.db");
      return false;
    }
    const std::string path = source[0] == '/' ? source : folder_ + source;
    if (!IsRegularFile(path)) {
      Problem("the database " + path + " is missing: korvan-db " + folder_ + "Dev2.udl create (docs/deploy.md, step 2)");
      return false;
    }
    const std::string dir = path.substr(0, path.find_last_of('/'));
    bool ok = true;
    if (!May(user_, path, 6)) {
      Problem("the database " + path + " cannot be written by " + user_.name + ": every estimate would fail; chown " +
              user_.name + " it");
      ok = false;
    }
    if (!May(user_, dir, 3)) {
      Problem("the database's folder " + dir + " cannot be written by " + user_.name +
              ": SQLite makes its -wal and -shm files there; chown " + user_.name + " it");
      ok = false;
    }
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
      const std::string beside = path + suffix;
      if (access(beside.c_str(), F_OK) == 0 && !May(user_, beside, 6)) {
        Problem(beside + " cannot be written by " + user_.name + " (left by korvan-db run as another user?): chown " +
                user_.name + " it");
        ok = false;
      }
    }
    return ok;
  }

  bool Runs(db::Connection& connection, const std::string& sql) {
    try {
      db::Query query(connection);
      query.SetSql(sql);
      query.Open();
      return true;
    } catch (const std::exception&) {
      return false;
    }
  }

  bool CheckSchema(db::Connection& connection, const Dialect& dialect) {
    bool complete = true;
    for (const TableUse& use : kTables) {
      if (use.need == Need::Api && !api_) continue;
      if (Runs(connection, std::string("SELECT ") + use.columns + " FROM " + use.table + " WHERE 1 = 0")) continue;
      const std::string upgrade = "korvan-db " + folder_ + "Dev2.udl upgrade";
      if (use.need == Need::History) {
        Note("the database keeps no hit history by day (korvan-db report): " + upgrade + " adds it");
        continue;
      }
      if (use.need == Need::Faster && SameText(provider_, "SQLite")) {
        Note("the database has no table of published makes, so the make list probes every make: " + upgrade +
             " makes it");
        continue;
      }
      // korvan-api would fail every request, but the wizard's pages, and
      // their checks below, stand without its table.
      complete = complete && use.need == Need::Api;
      const std::string table =
          std::string("the table ") + use.table + (use.need == Need::Api ? " (korvan-api's client keys)" : "");
      if (Runs(connection, std::string("SELECT 1 FROM ") + use.table + " WHERE 1 = 0"))
        Problem(table + " lacks one of its columns (" + use.columns + "): korvan-db upgrade, or make the database afresh");
      else
        Problem(table + " is missing: " + upgrade);
    }
    for (const char* procedure : kProcedures) {
      db::Query query(connection);
      query.SetSql(dialect.procedure_exists);
      query.AddText(procedure);
      try {
        query.Open();
        if (query.AsString(size_t{0}) == "1") continue;
      } catch (const std::exception&) {
      }
      complete = false;
      Problem(std::string("the procedure ") + procedure + " is missing: korvan-db " + folder_ + "Dev2.udl upgrade");
    }
    return complete;
  }

  void CheckClients(db::Connection& connection) {
    db::Query query(connection);
    query.SetSql("SELECT ID, Name, Disclaimer, Logo, QQLogo, StyleSheet FROM kv_Client ORDER BY ID");
    query.Open();
    bool publisher_logo = false;
    if (query.Eof()) Problem("no client rows: add the clients with korvan-db client NAME (docs/deploy.md, step 2)");
    for (; !query.Eof(); query.Next()) {
      const std::string name = query.AsString("Name");
      const std::string who = "client " + query.AsString("ID") + " (" + name + ")";
      if (!IsPlainFileName(name)) {
        Problem(who + ": the name is not a plain file name, so its files cannot be found: korvan-db client --id " +
                query.AsString("ID") + " NEWNAME");
        continue;
      }
      publisher_logo = publisher_logo || query.AsBoolean("QQLogo");
      const struct {
        const char* flag;
        const char* option;  // korvan-db client's
        std::string file;
      } files[] = {{"StyleSheet", "stylesheet", "css/" + name + ".css"},
                   {"Logo", "logo", "images/" + name + ".jpg"},
                   {"Disclaimer", "disclaimer", "Disclaimer/" + name + ".txt"}};
      for (const auto& f : files) {
        if (!query.AsBoolean(f.flag)) continue;
        const std::string path = folder_ + f.file;
        if (!IsRegularFile(path))
          Problem(who + ": " + f.flag + " is set but " + path + " is missing: put the file there, or korvan-db client " +
                  name + " --no-" + f.option);
        else if (!May(user_, path, 4))
          Problem(who + ": " + path + " cannot be read by " + user_.name + ": chmod 644 it");
      }
    }
    const std::string qqlogo = folder_ + "images/qqlogo.jpg";
    if (publisher_logo && !IsRegularFile(qqlogo))
      Problem("a client shows the publisher's logo but " + qqlogo + " is missing: put the logo there");
  }

  void CheckCatalogue(db::Connection& connection, const Dialect& dialect) {
    db::Query query(connection);
    query.SetSql("SELECT max(Year) AS Year FROM VehicleValue");
    query.Open();
    const std::string year = query.AsString("Year");
    if (year.empty()) {
      Problem("the catalogue has no values: korvan-db import a catalogue (docs/catalogue-csv.md)");
      return;
    }
    query.SetSql("SELECT max(Month) AS Month FROM VehicleValue WHERE Year = " + dialect.mark(1));
    query.AddInteger(std::stoll(year));
    query.Open();
    const std::string month = query.AsString("Month");
    query.SetSql("SELECT count(DISTINCT v.QQCode) AS Missing FROM Vehicle v, Vehicle_PublicationSection s "
                 "WHERE s.QQCode = v.QQCode AND s.PublicationSection_Code IN "
                 "(SELECT Publication_Code FROM PublicationSection WHERE Publication_Code IN ('Q', 'B')) "
                 "AND NOT EXISTS (SELECT 1 FROM VehicleValue vv WHERE vv.QQCode = v.QQCode AND vv.Year = " +
                 dialect.mark(1) + " AND vv.Month = " + dialect.mark(2) + ")");
    query.AddInteger(std::stoll(year));
    query.AddInteger(std::stoll(month));
    query.Open();
    const std::string missing = query.AsString("Missing");
    Note("the catalogue's latest value period is " + year + "-" + (month.size() < 2 ? "0" : "") + month);
    if (missing != "0")
      Note(missing + " published vehicle(s) have no value in that period: their estimates show N/A");
  }

  std::string folder_;
  User user_;
  db::DataLink link_;
  std::string provider_;
  bool api_ = false;  // korvan-api lies in the folder
  std::vector<Finding> findings_;
};

}  // namespace

std::vector<Finding> CheckSite(const std::string& folder, const std::string& user) {
  return SiteCheck(folder, user).Run();
}

}  // namespace korvan_db
