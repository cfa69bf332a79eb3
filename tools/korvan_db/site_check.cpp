#include "tools/korvan_db/site_check.h"

#include "base/text.h"
#include "db/connection.h"
#include "db/data_link.h"
#include "db/query.h"
#include "db/operator_sql.h"
#include "tools/korvan_db/shell_word.h"
#include "tools/korvan_db/shown_text.h"
#include "wizard/clients.h"
#include "wizard/page_options.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <optional>
#include <set>
#include <stdexcept>

namespace korvan_db {

namespace {

using Param = db::Param;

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

// What the kernel grants `user` on a file or folder of `info`, as the bits
// 4 read, 2 write, 1 search or run.
int Granted(const User& user, const struct stat& info) {
  if (info.st_uid == user.uid) return (info.st_mode >> 6) & 7;
  for (gid_t g : user.groups)
    if (g == info.st_gid) return (info.st_mode >> 3) & 7;
  return info.st_mode & 7;
}

// The class of chmod that speaks for `user` on a file of `info`.
const char* ClassOf(const User& user, const struct stat& info) {
  if (info.st_uid == user.uid) return "u";
  for (gid_t g : user.groups)
    if (g == info.st_gid) return "g";
  return "o";
}

// How `user` meets `path`: the first folder above it that the user may not
// search (empty when every one lets it through), and whether the path
// itself, as it exists, grants what `want` asks (4 read, 2 write, 1 search
// or run).
struct Reach {
  std::string blocking_folder;
  std::string blocking_class;  // chmod's class for the user on that folder
  bool exists = false;
  bool allowed = false;
};

Reach ReachOf(const User& user, const std::string& path, int want) {
  Reach reach;
  struct stat info;
  reach.exists = stat(path.c_str(), &info) == 0;
  if (user.uid == 0) {
    reach.allowed = reach.exists;
    return reach;
  }
  for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
    const std::string folder = path.substr(0, at);
    struct stat above;
    if (stat(folder.c_str(), &above) != 0) break;
    if ((Granted(user, above) & 1) == 0) {
      reach.blocking_folder = folder;
      reach.blocking_class = ClassOf(user, above);
      break;
    }
  }
  reach.allowed = reach.exists && reach.blocking_folder.empty() && (Granted(user, info) & want) == want;
  return reach;
}

bool IsRegularFile(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The items of a list separated by `separator`, blanks around them trimmed.
std::vector<std::string> SplitList(const std::string& list, char separator = ',') {
  std::vector<std::string> items;
  size_t start = 0;
  for (size_t at;; start = at + 1) {
    at = list.find(separator, start);
    std::string item = list.substr(start, at == std::string::npos ? std::string::npos : at - start);
    while (!item.empty() && item.front() == ' ') item.erase(0, 1);
    while (!item.empty() && item.back() == ' ') item.pop_back();
    if (!item.empty()) items.push_back(item);
    if (at == std::string::npos) break;
  }
  return items;
}

std::string JoinList(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) text += (text.empty() ? "" : ", ") + item;
  return text;
}

// A role's name as GRANT takes it: as it is when PostgreSQL would read it
// so unquoted, in double quotes otherwise.
std::string RoleInGrant(const std::string& role) {
  bool plain = !role.empty() && !std::isdigit(static_cast<unsigned char>(role[0]));
  for (char c : role) {
    const unsigned char u = static_cast<unsigned char>(c);
    plain = plain && (std::islower(u) || std::isdigit(u) || c == '_');
  }
  if (plain) return role;
  std::string quoted = "\"";
  for (char c : role) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

// The tables and columns the pages read, the columns they write, and the
// procedures they call. Two tables are not needed by every page: a SQLite
// database without the published makes probes every make instead (slower),
// and one without the hit history counts hits all the same, by client only.
// The API keys are korvan-api's: needed only where that program is served
// beside korvan.
enum class Need { Pages, Faster, History, Api };
struct TableUse {
  const char* table;
  const char* columns;  // read (SELECT)
  Need need = Need::Pages;
  // What else the pages do to it: "PRIVILEGE columns" entries separated by
  // ";", as the database checks them.
  const char* writes = "";
  const char* reader = "the pages do";  // who reads it
};
constexpr TableUse kTables[] = {
    // The pages read the client's whole row (SELECT *); an estimate counts
    // its hit with UPDATE kv_Client SET HitCount = HitCount + 1 WHERE ID = ...
    {"kv_Client", "ID, Name, Disclaimer, Logo, QQLogo, StyleSheet, Title, ShowTrade, ShowRetail, HitCount",
     Need::Pages, "UPDATE HitCount"},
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
    // On PostgreSQL the counter's trigger runs INSERT INTO kv_HitDay ... ON
    // CONFLICT (ClientID, Day) DO UPDATE SET Hits = kv_HitDay.Hits +
    // EXCLUDED.Hits: that reads the three columns, inserts them and updates
    // Hits. The schema's trigger does it with its owner's rights; a
    // database made before that does it as the estimate's role.
    {"kv_HitDay", "ClientID, Day, Hits", Need::History, "INSERT ClientID, Day, Hits; UPDATE Hits",
     "every estimate does, to count its hit (the hit counter's trigger)"},
    {"kv_ApiKey", "ID, ClientID, KeyHash, KeyStart, Created, Revoked", Need::Api, "", "korvan-api does"},
};
// The page options' columns of kv_Client, which a database made before
// them lacks (the pages then give the classic set, framed by any site).
constexpr const char* kPageOptionColumns[] = {"Pages", "Lang", "FrameAncestors"};
// korvan-api's names in a site folder: as built, or named like korvan.exe.
constexpr const char* kApiPrograms[] = {"korvan-api", "korvan-api.exe"};
constexpr const char* kProcedures[] = {"KV_UpdateCounter", "KV_GetMileage", "KV_GetExactRange",
                                       "GetEstimatedTradeAndRetail"};
// The procedures that korvan-api calls: needed where that program is
// served. The pages call the value history too, for the clients whose row
// says History.
constexpr const char* kApiProcedures[] = {"GetValueHistory"};
constexpr const char kApiCounter[] = "KV_UpdateCounterApi";
constexpr const char* kHistoryProcedure = "GetValueHistory";

class SiteCheck {
 public:
  SiteCheck(const std::string& folder, const std::string& user)
      : folder_(folder.empty() || folder.back() == '/' ? folder : folder + "/"), user_(UserNamed(user)) {
    for (const char* program : kApiPrograms) api_ = api_ || access((folder_ + program).c_str(), F_OK) == 0;
  }

  // Every finding it can see: a fault found early stops only the checks
  // that cannot be made without what it lacks.
  std::vector<Finding> Run() {
    CheckPrograms();
    if (CheckDataLink()) CheckDatabase();
    return findings_;
  }

 private:
  void Problem(const std::string& text) {
    for (const Finding& f : findings_)
      if (f.text == text) return;
    findings_.push_back({true, text});
  }
  void Note(const std::string& text) { findings_.push_back({false, text}); }

  // korvan-db's command on the site's database, through its data link.
  std::string KorvanDbOnSite(const std::string& command) const {
    return "korvan-db " + ShellWord(folder_ + "Dev2.udl") + " " + command;
  }

  // Whether the user gets through every folder above `path`; when not, the
  // folder is the problem (once), whatever the file's own mode.
  bool Reaches(const Reach& reach, const std::string& path) {
    if (reach.blocking_folder.empty()) return true;
    const std::string& folder = reach.blocking_folder;
    if (blocked_folders_.insert(folder).second)
      Problem("the folder " + folder + " cannot be searched by " + user_.name + ", so nothing below it can be reached (" +
              path + " for one): chmod " + reach.blocking_class + "+x " + ShellWord(folder));
    return false;
  }

  // The programs the web server runs for visitors (the PostgreSQL module
  // they load is checked with the database).
  void CheckPrograms() {
    CheckProgram("korvan.exe", true,
                 "install -m 755 build/first/korvan " + ShellWord(folder_ + "korvan.exe") +
                     " (docs/deploy.md, step 1)");
    for (const char* program : kApiPrograms) CheckProgram(program, false, "");
  }

  void CheckProgram(const std::string& name, bool required, const std::string& install) {
    const std::string path = folder_ + name;
    Reach reach = ReachOf(user_, path, 1);
    if (!reach.exists && !reach.blocking_folder.empty()) {
      // The tool may not see behind the folder either; what it says of the
      // folder holds.
      if (required) Reaches(reach, path);
      return;
    }
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
      if (required) Problem(path + " is missing: every page would fail; " + install);
      return;
    }
    if (!S_ISREG(info.st_mode)) {
      Problem(path + " is not a program file: every request to it would fail; put the program there");
      return;
    }
    if (!Reaches(reach, path)) return;
    if (!reach.allowed)
      Problem(path + " cannot be run by " + user_.name + ": every request to it would fail; chmod 755 " +
              ShellWord(path));
    // The program finds Dev2.udl, the disclaimers and the PostgreSQL module
    // beside itself as the kernel names it, links resolved.
    const std::string real = RealPath(path), real_folder = RealPath(folder_);
    const std::string real_dir = real.substr(0, real.find_last_of('/'));
    if (!real.empty() && !real_folder.empty() && real_dir != real_folder)
      Problem(path + " is a link to " + real + ": the program reads Dev2.udl, the disclaimers and the PostgreSQL "
              "module beside " + real_dir + "/, not here; copy the program in its place (install -m 755)");
  }

  static std::string RealPath(const std::string& path) {
    char* resolved = realpath(path.c_str(), nullptr);
    if (!resolved) return "";
    std::string text = resolved;
    free(resolved);
    return text;
  }

  bool CheckDataLink() {
    const std::string path = folder_ + "Dev2.udl";
    Reach reach = ReachOf(user_, path, 4);
    const bool reached = Reaches(reach, path);
    if (!IsRegularFile(path)) {
      if (reached)
        Problem(path + " is missing: write the data link file beside korvan.exe (docs/deploy.md, step 1)");
      return false;
    }
    if (reached && !reach.allowed)
      Problem(path + " cannot be read by " + user_.name + ": chmod 640 it, group " + user_.name);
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
    // What the program cannot read, the tool still may (run as root): the
    // checks of the database go on.
    return true;
  }

  void CheckDatabase() {
    const bool postgres = SameText(provider_, "PostgreSQL");
    if (!postgres && !CheckSqliteFiles()) return;
    if (postgres) CheckModule();
    db::Connection connection;
    connection.SetConnectionString("FILE NAME=" + folder_ + "Dev2.udl");
    try {
      // On PostgreSQL the check connects as the pages do: as the data
      // link's role, with every statement unprepared, so that it passes a
      // pooler in transaction mode where they pass.
      connection.Open(folder_, postgres ? db::Usage::SiteCheck : db::Usage::Operator);
    } catch (const std::exception& e) {
      const std::string message = e.what();
      // PgBouncer refuses the parameter that carries the pages' statement
      // timeout unless told to let it pass.
      const bool pooler = message.find("unsupported startup parameter") != std::string::npos;
      Problem("the database does not open: " + message +
              (pooler ? "; the pooler refuses the pages' statement timeout: set ignore_startup_parameters = options "
                        "in pgbouncer.ini, and the timeout on the role instead (docs/scaling.md)"
                      : ""));
      return;
    }
    const db::OperatorSql& dialect = db::OperatorSqlOf(connection);
    if (dialect.page_timeout) CheckPageTimeout(connection, dialect);
    std::set<std::string> usable;
    try {
      usable = CheckSchema(connection, dialect);
    } catch (const std::exception& e) {
      Problem(std::string("the database's schema cannot be read: ") + e.what());
    }
    if (usable.count("kv_Client")) CheckClients(connection, dialect);
    if (usable.count("VehicleValue")) CheckCatalogue(connection, dialect, usable);
    connection.Close();
  }

  // The pages ask for a statement timeout when they connect; a pooler that
  // drops the request leaves their statements without a limit.
  void CheckPageTimeout(db::Connection& connection, const db::OperatorSql& dialect) {
    try {
      db::Query query(connection);
      const std::string timeout = query.LookupSql(dialect.page_timeout, {});
      if (timeout == "0")
        Note("the pages' statements have no time limit here (a pooler drops the one they ask for): ALTER ROLE " +
             RoleInGrant(query.LookupSql(dialect.current_role, {})) +
             " SET statement_timeout = '10s' (docs/scaling.md)");
    } catch (const std::exception&) {
      // Not worth a finding of its own: the schema's checks ask again.
    }
  }

  void CheckModule() {
    const std::string path = folder_ + "korvan-postgres.so";
    Reach reach = ReachOf(user_, path, 4);
    if (!reach.exists) {
      Problem(path + " is missing: the program loads it from beside itself, and every page would fail; copy "
              "build/lib/korvan-postgres.so there");
      return;
    }
    if (Reaches(reach, path) && !reach.allowed)
      Problem(path + " cannot be read by " + user_.name + ": every page would fail; chmod 644 " + ShellWord(path));
  }

  // Whether the database file is there to be opened; what the user may
  // not write is reported, and the database is checked all the same.
  bool CheckSqliteFiles() {
    std::string source = link_.Get("Data Source");
    if (source.empty()) {
      Problem("Dev2.udl names no Data Source: write Data Source=data/korvan.db");
      return false;
    }
    const std::string path = source[0] == '/' ? source : folder_ + source;
    if (!IsRegularFile(path)) {
      Problem("the database " + path + " is missing: " + KorvanDbOnSite("create") + " (docs/deploy.md, step 2)");
      return false;
    }
    const std::string dir = path.substr(0, path.find_last_of('/'));
    Reach file = ReachOf(user_, path, 6);
    if (!Reaches(file, path)) return true;
    if (!file.allowed)
      Problem("the database " + path + " cannot be written by " + user_.name + ": every estimate would fail; chown " +
              ShellWord(user_.name) + " it");
    if (!ReachOf(user_, dir, 3).allowed)
      Problem("the database's folder " + dir + " cannot be written by " + user_.name +
              ": SQLite makes its -wal and -shm files there; chown " + ShellWord(user_.name) + " it");
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
      const std::string beside = path + suffix;
      if (access(beside.c_str(), F_OK) == 0 && !ReachOf(user_, beside, 6).allowed)
        Problem(beside + " cannot be written by " + user_.name + " (left by korvan-db run as another user?): chown " +
                ShellWord(user_.name) + " it");
    }
    return true;
  }

  // Every table, column and procedure the pages use, and, where the
  // database knows privileges, whether the site's role may use them as the
  // pages do. Gives the tables the pages can read as the check needs them.
  std::set<std::string> CheckSchema(db::Connection& connection, const db::OperatorSql& dialect) {
    db::Query query(connection);
    std::set<std::string> usable;
    const std::string role = dialect.current_role ? query.LookupSql(dialect.current_role, {}) : "";
    const std::string grantee = RoleInGrant(role);
    const std::string upgrade = KorvanDbOnSite("upgrade");
    for (const TableUse& use : kTables) {
      if (use.need == Need::Api && !api_) continue;
      const std::string table =
          std::string("the table ") + use.table + (use.need == Need::Api ? " (korvan-api's client keys)" : "");
      if (query.LookupSql(dialect.table_exists, {Param::Text(use.table)}) != "1") {
        const std::string schema =
            role.empty() ? "" : query.LookupSql(dialect.unusable_schema, {Param::Text(use.table)});
        if (!schema.empty()) {
          if (!unusable_schemas_.insert(schema).second) continue;
          Problem("the database role " + role + " may not use the schema " + schema +
                  ", which holds the tables the pages read (" + use.table + " for one): GRANT USAGE ON SCHEMA " +
                  schema + " TO " + grantee);
          continue;
        }
        if (use.need == Need::History) {
          Note("the database keeps no hit history by day (korvan-db report): " + upgrade + " adds it");
          continue;
        }
        if (use.need == Need::Faster && SameText(provider_, "SQLite")) {
          Note("the database has no table of published makes, so the make list probes every make: " + upgrade +
               " makes it");
          continue;
        }
        Problem(table + " is missing: " + upgrade);
        continue;
      }
      std::vector<std::string> lacking;
      for (const std::string& column : SplitList(use.columns))
        if (query.LookupSql(dialect.column_exists, {Param::Text(use.table), Param::Text(column)}) != "1")
          lacking.push_back(column);
      if (!lacking.empty()) {
        Problem(table + " lacks one of its columns (" + JoinList(lacking) +
                "): korvan-db upgrade, or make the database afresh");
        continue;
      }
      bool readable = true;
      const bool pages_write_it = use.need != Need::History || !dialect.history_as_owner ||
                                  query.LookupSql(dialect.history_as_owner, {}) != "1";
      if (dialect.column_privilege && pages_write_it) {
        std::vector<std::pair<std::string, std::string>> needs = {{"SELECT", use.columns}};
        for (const std::string& write : SplitList(use.writes, ';')) {
          size_t space = write.find(' ');
          needs.push_back({write.substr(0, space), write.substr(space + 1)});
        }
        for (const auto& [privilege, columns] : needs) {
          std::vector<std::string> denied;
          for (const std::string& column : SplitList(columns))
            if (query.LookupSql(dialect.column_privilege,
                                {Param::Text(use.table), Param::Text(column), Param::Text(privilege)}) != "1")
              denied.push_back(column);
          if (denied.empty()) continue;
          readable = readable && privilege != "SELECT";
          const bool reads = privilege == "SELECT";
          const std::string verb = reads ? "read" : privilege == "INSERT" ? "insert into" : "update";
          const std::string grant = "GRANT " + privilege +
                                    (privilege == "UPDATE" ? " (" + columns + ")" : std::string()) + " ON " +
                                    use.table + " TO " + grantee;
          // The columns are named unless the whole table may not be read.
          const std::string which = !reads || denied.size() < SplitList(columns).size()
                                        ? " (" + JoinList(denied) + ")"
                                        : std::string();
          // Upgraded, the counter's trigger writes the history itself.
          const std::string fix = use.need == Need::History ? upgrade + ", or " + grant : grant;
          Problem("the database role " + role + " may not " + verb + " " + use.table + which + ", which " +
                  (reads ? use.reader : "every estimate does, to count its hit") + ": " + fix);
        }
      }
      if (readable) usable.insert(use.table);
    }
    // On SQLite, hits that pages queue while the database is busy take the
    // day they were made from this table; without it they take the day
    // they are run.
    if (SameText(provider_, "SQLite") && usable.count("kv_HitDay") &&
        query.LookupSql(dialect.table_exists, {Param::Text("kv_hit_queued_day")}) != "1")
      Note("hits queued while the database is busy are counted on the day they are run, not the day they were made: " +
           upgrade + " mends that");
    struct Procedure {
      std::string name;
      const char* caller;  // nullptr for a function that the procedures call
    };
    std::vector<Procedure> procedures;
    for (const char* procedure : kProcedures) procedures.push_back({procedure, "the pages do"});
    if (api_)
      for (const char* procedure : kApiProcedures) procedures.push_back({procedure, "korvan-api does"});
    else if (SomeClientShowsHistory(connection, dialect))
      procedures.push_back({kHistoryProcedure, "the estimate does for the clients with History set"});
    if (dialect.helper_functions)
      for (const std::string& helper : SplitList(dialect.helper_functions)) procedures.push_back({helper, nullptr});
    // The procedures of a schema the role may not use are hidden from it
    // as its tables are: that finding stands for them.
    if (!unusable_schemas_.empty()) procedures.clear();
    for (const auto& [procedure, caller] : procedures) {
      const bool called = caller != nullptr;
      const std::string what = (called ? "the procedure " : "the function ") + procedure;
      if (query.LookupSql(dialect.procedure_exists, {Param::Text(procedure)}) != "1") {
        Problem(what + (called ? "" : " (which the procedures call)") + " is missing: " + upgrade);
        continue;
      }
      if (!dialect.procedure_denied) continue;
      const std::string denied = query.LookupSql(dialect.procedure_denied, {Param::Text(procedure)});
      if (!denied.empty())
        Problem("the database role " + role + " may not run " + what + ", which " +
                (called ? caller : "the procedures do") + ": GRANT EXECUTE ON FUNCTION " + denied + " TO " +
                grantee);
    }
    // korvan-api counts its estimates with a procedure of its own, so that
    // the report can show its share; without it they are counted as the
    // pages' are, and nothing fails.
    if (api_ && unusable_schemas_.empty()) {
      if (query.LookupSql(dialect.procedure_exists, {Param::Text(kApiCounter)}) != "1") {
        Note(std::string("korvan-api's estimates are counted without telling them from the pages' (the procedure ") +
             kApiCounter + " is missing), so the report cannot show the API's share: " + upgrade + " adds it");
      } else if (dialect.procedure_denied) {
        const std::string denied = query.LookupSql(dialect.procedure_denied, {Param::Text(kApiCounter)});
        if (!denied.empty())
          Problem("the database role " + role + " may not run the procedure " + kApiCounter +
                  ", which korvan-api does: GRANT EXECUTE ON FUNCTION " + denied + " TO " + grantee);
      }
    }
    return usable;
  }

  void CheckClients(db::Connection& connection, const db::OperatorSql& dialect) {
    try {
      const bool page_options = HasPageOptions(connection, dialect);
      if (!page_options)
        Note("the client rows have no page options (Pages, Lang, FrameAncestors), so every client gets the classic "
             "pages, framed by any site: " + KorvanDbOnSite("upgrade") + " adds them");
      ReadClients(connection, page_options);
    } catch (const std::exception& e) {
      Problem(std::string("the clients cannot be read: ") + e.what());
    }
  }

  // Whether kv_Client has the columns that a database made before the
  // page options lacks; the pages do without them.
  static bool HasPageOptions(db::Connection& connection, const db::OperatorSql& dialect) {
    db::Query query(connection);
    for (const char* column : kPageOptionColumns)
      if (query.LookupSql(dialect.column_exists, {Param::Text("kv_Client"), Param::Text(column)}) != "1") return false;
    return true;
  }

  // Whether a client's estimate shows the value history, which costs the
  // pages the history's procedure; a database made before the column has
  // none that does.
  static bool SomeClientShowsHistory(db::Connection& connection, const db::OperatorSql& dialect) {
    db::Query query(connection);
    if (query.LookupSql(dialect.column_exists, {Param::Text("kv_Client"), Param::Text("History")}) != "1")
      return false;
    return query.LookupSql("SELECT count(*) FROM kv_Client WHERE History <> 0", {}) != "0";
  }

  // korvan-db client's command that gives the client of `name` the
  // options: the name as the findings show it (cut when long), quoted for
  // a shell where it needs to be.
  static std::string ClientCommand(const std::string& name, const std::string& options) {
    return "korvan-db client " + ShellWord(ShownCut(name)) + " " + options;
  }

  // A page option that the pages cannot use as it stands: the pages fall
  // back to the classic set, or refuse every frame, which is not what the
  // operator meant.
  void CheckPageOptions(const db::Query& query, const std::string& who, const std::string& name) {
    const std::string pages = query.AsString("Pages");
    if (!wizard::PageSetOfName(pages))
      Problem(who + ": Pages is '" + ShownCut(pages) +
              "', neither classic nor accessible, so its visitors get the classic pages: " +
              ClientCommand(name, "--pages accessible") + " (or classic)");
    const std::string lang = query.AsString("Lang");
    if (!query.IsNull("Lang") && !lang.empty() && !wizard::IsLanguageTag(lang))
      Problem(who + ": Lang is '" + ShownCut(lang) + "', not a language tag: " + ClientCommand(name, "--lang en") +
              " (or the pages' language)");
    const std::string frame = query.AsString("FrameAncestors");
    const std::string fault = frame.empty() ? "" : wizard::FrameAncestorsFault(frame);
    if (!fault.empty())
      Problem(who + ": FrameAncestors cannot be sent (" + fault + "), so its pages refuse every frame: " +
              ClientCommand(name, "--frame-ancestors \"https://dealer.example\"") + " (docs/embed.md)");
  }

  // The files that the client's flags say its pages show: each there, and
  // readable by the web server's user.
  void CheckClientFiles(const db::Query& query, const std::string& who, const std::string& name) {
    const struct {
      const char* flag;
      const char* option;  // korvan-db client's
      const char* folder;
      const char* extension;
    } files[] = {{"StyleSheet", "stylesheet", "css/", ".css"},
                 {"Logo", "logo", "images/", ".jpg"},
                 {"Disclaimer", "disclaimer", "Disclaimer/", ".txt"}};
    // The findings name the file with the name as shown, cut when long.
    const std::string shown_name = ShownCut(name);
    for (const auto& f : files) {
      if (!query.AsBoolean(f.flag)) continue;
      const std::string path = folder_ + f.folder + name + f.extension;
      const std::string shown_path = folder_ + f.folder + shown_name + f.extension;
      if (!IsRegularFile(path)) {
        Problem(who + ": " + f.flag + " is set but " + shown_path + " is missing: put the file there, or " +
                ClientCommand(name, std::string("--no-") + f.option));
        continue;
      }
      Reach reach = ReachOf(user_, path, 4);
      if (Reaches(reach, path) && !reach.allowed)
        Problem(who + ": " + shown_path + " cannot be read by " + user_.name + ": chmod 644 it");
    }
  }

  // A client whose name the pages read as an id other than its own: they
  // never reach it by its name. korvan-db client refuses such a name; a row
  // written by other means may hold one.
  struct NameReadAsId {
    std::string who, id;
    int32_t read_as;
  };

  void ReadClients(db::Connection& connection, bool page_options) {
    db::Query query(connection);
    query.SetSql(std::string("SELECT ID, Name, Disclaimer, Logo, QQLogo, StyleSheet") +
                 (page_options ? ", Pages, Lang, FrameAncestors" : "") + " FROM kv_Client ORDER BY ID");
    query.Open();
    bool publisher_logo = false;
    std::set<std::string> ids;
    std::vector<NameReadAsId> read_as_ids;
    if (query.Eof()) Problem("no client rows: add the clients with korvan-db client NAME (docs/deploy.md, step 2)");
    for (; !query.Eof(); query.Next()) {
      const std::string id = query.AsString("ID"), name = query.AsString("Name");
      const std::string who = "client " + id + " (" + ShownCut(name) + ")";
      ids.insert(id);
      if (!IsPlainFileName(name)) {
        Problem(who + ": the name is not a plain file name, so its files cannot be found: korvan-db client --id " +
                id + " NEWNAME");
        continue;
      }
      const std::optional<int32_t> read_as = wizard::ClientIdOfText(name);
      if (read_as && std::to_string(*read_as) != id) read_as_ids.push_back({who, id, *read_as});
      if (page_options) CheckPageOptions(query, who, name);
      publisher_logo = publisher_logo || query.AsBoolean("QQLogo");
      CheckClientFiles(query, who, name);
    }
    for (const NameReadAsId& client : read_as_ids) {
      const std::string other = std::to_string(client.read_as);
      Problem(client.who + ": the pages read the name as the client id " + other + ", so its entry link shows " +
              (ids.count(other) ? "client " + other + "'s pages" : std::string("no page")) +
              ", never its own: korvan-db client --id " + client.id + " NEWNAME");
    }
    const std::string qqlogo = folder_ + "images/qqlogo.jpg";
    if (publisher_logo && !IsRegularFile(qqlogo))
      Problem("a client shows the publisher's logo but " + qqlogo + " is missing: put the logo there");
  }

  void CheckCatalogue(db::Connection& connection, const db::OperatorSql& dialect, const std::set<std::string>& usable) {
    std::string year, month;
    try {
      db::Query query(connection);
      year = query.LookupSql("SELECT max(Year) FROM VehicleValue", {});
      if (year.empty()) {
        Problem("the catalogue has no values: korvan-db import a catalogue (docs/catalogue-csv.md)");
        return;
      }
      month = query.LookupSql("SELECT max(Month) FROM VehicleValue WHERE Year = " + dialect.Mark(1),
                              {Param::Integer(std::stoll(year))});
    } catch (const std::exception& e) {
      Problem(std::string("the catalogue's values cannot be read: ") + e.what());
      return;
    }
    Note("the catalogue's latest value period is " + year + "-" + (month.size() < 2 ? "0" : "") + month);
    for (const char* table : {"Vehicle", "Vehicle_PublicationSection", "PublicationSection"})
      if (!usable.count(table)) return;
    try {
      // The published vehicles without a value in the latest period.
      const std::string unvalued =
          "FROM Vehicle v WHERE EXISTS (SELECT 1 FROM Vehicle_PublicationSection s "
          "WHERE s.QQCode = v.QQCode AND s.PublicationSection_Code IN "
          "(SELECT Publication_Code FROM PublicationSection WHERE Publication_Code IN ('Q', 'B'))) "
          "AND NOT EXISTS (SELECT 1 FROM VehicleValue vv WHERE vv.QQCode = v.QQCode AND vv.Year = " +
          dialect.Mark(1) + " AND vv.Month = " + dialect.Mark(2) + ")";
      db::Query query(connection);
      query.SetSql("SELECT count(DISTINCT v.QQCode) AS Missing " + unvalued);
      query.AddInteger(std::stoll(year));
      query.AddInteger(std::stoll(month));
      query.Open();
      const long long missing = std::stoll(query.AsString("Missing"));
      if (missing == 0) return;
      query.SetSql("SELECT DISTINCT v.QQCode, v.Name " + unvalued + " ORDER BY v.QQCode LIMIT " +
                   std::to_string(kVehiclesNamed));
      query.AddInteger(std::stoll(year));
      query.AddInteger(std::stoll(month));
      query.Open();
      std::vector<std::string> named;
      for (; !query.Eof(); query.Next())
        named.push_back(ShownCut(query.AsString(size_t{0})) + " (" + ShownCut(query.AsString(size_t{1})) + ")");
      std::string list = JoinList(named);
      if (missing > static_cast<long long>(named.size()))
        list += " and " + std::to_string(missing - static_cast<long long>(named.size())) + " more";
      Note(std::to_string(missing) + " published vehicle(s) have no value in that period: their estimates show N/A: " +
           list);
    } catch (const std::exception& e) {
      Note(std::string("the published vehicles without a value could not be listed: ") + e.what());
    }
  }

  // The published vehicles without a value that a note names; the rest
  // it counts.
  static constexpr size_t kVehiclesNamed = 10;

  std::string folder_;
  User user_;
  db::DataLink link_;
  std::string provider_;
  bool api_ = false;  // korvan-api lies in the folder
  std::set<std::string> blocked_folders_;
  std::set<std::string> unusable_schemas_;
  std::vector<Finding> findings_;
};

}  // namespace

std::vector<Finding> CheckSite(const std::string& folder, const std::string& user) {
  return SiteCheck(folder, user).Run();
}

}  // namespace korvan_db
