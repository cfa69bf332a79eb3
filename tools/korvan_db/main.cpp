// korvan-db: the operator's tool for korvan's database. It creates the
// database, imports a catalogue from CSV files, adds or changes clients and
// prints their hit counters, all through the program's own database layer.
#include "base/text.h"
#include "db/connection.h"
#include "db/data_link.h"
#include "db/operator_sql.h"
#include "db/query.h"
#include "db/schema_script.h"
#include "tools/korvan_db/api_keys.h"
#include "tools/korvan_db/catalogue.h"
#include "tools/korvan_db/clients.h"
#include "tools/korvan_db/embedded_schema.h"
#include "tools/korvan_db/report.h"
#include "tools/korvan_db/shown_text.h"
#include "tools/korvan_db/site_check.h"
#include "db/sql_script.h"

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kUsageHead = R"(usage: korvan-db DATABASE COMMAND [ARGUMENTS]

DATABASE is a SQLite file (korvan.db), a data link file (Dev2.udl), or a
connection line ("Provider=SQLite;Data Source=korvan.db", or
"Provider=PostgreSQL;Data Source=HOST;Initial Catalog=NAME;User ID=USER").

Commands:
)";

constexpr const char* kCheckUsage =
    "\nusage: korvan-db check SITE_FOLDER [--user USER]\n\n"
    "  checks a deployed site folder (korvan.exe's, and korvan-api's when it is\n"
    "  there) as the web server's user USER (default www-data) will meet it: the\n"
    "  programs and the PostgreSQL module, the data link file, the database and\n"
    "  its files, the schema and, on PostgreSQL, the privileges of the data\n"
    "  link's role, each client's files, the catalogue. One line per finding,\n"
    "  every one in one run; exit status 0 only when nothing would fail a\n"
    "  visitor.\n";

struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::string CurrentDir() {
  std::vector<char> buffer(4096);
  if (!getcwd(buffer.data(), buffer.size())) return "./";
  return std::string(buffer.data()) + "/";
}

std::string Absolute(const std::string& path) { return !path.empty() && path[0] == '/' ? path : CurrentDir() + path; }

bool EndsWithNoCase(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && SameText(std::string_view(text).substr(text.size() - end.size()), end);
}

// How the tool reaches the database named on its command line.
struct Target {
  std::string connection_string;  // for db::Connection
  std::string base_dir;           // relative data sources are taken from here
  db::DataLink settings;
};

Target TargetOf(const std::string& arg) {
  Target t;
  if (EndsWithNoCase(arg, ".udl")) {
    // Beside the program, a data link's relative Data Source is relative
    // to the program's folder, which is the data link's own folder.
    std::string path = Absolute(arg);
    t.connection_string = "FILE NAME=" + path;
    t.base_dir = path.substr(0, path.find_last_of('/') + 1);
    t.settings = db::DataLink::ReadFile(path);
  } else if (arg.find('=') != std::string::npos) {
    t.connection_string = arg;
    t.base_dir = CurrentDir();
    t.settings = db::DataLink::Parse(arg);
  } else {
    t.connection_string = "Provider=SQLite;Data Source=\"" + Absolute(arg) + "\"";
    t.base_dir = CurrentDir();
    t.settings = db::DataLink::Parse(t.connection_string);
  }
  return t;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(path + ": cannot be read");
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The schema that create and upgrade run: the file given, or the backend's
// own, built into the tool. Its name is what messages call it.
struct Schema {
  std::string name;
  std::vector<db::ScriptStatement> statements;
};

Schema SchemaOf(const Target& target, const std::vector<std::string>& args) {
  if (!args.empty()) return {args[0], db::SplitSqlScript(ReadFile(args[0]))};
  const std::string name = db::OperatorSqlOf(target.settings.Get("Provider")).schema;
  for (const korvan_db::EmbeddedSchema& schema : korvan_db::EmbeddedSchemas())
    if (name == schema.path) return {name, db::SplitSqlScript(schema.text)};
  throw std::logic_error(name + " is not built into korvan-db");
}

// The tables a schema creates, by the names it gives them.
std::vector<std::string> TablesMadeBy(const std::vector<db::ScriptStatement>& statements) {
  std::vector<std::string> tables;
  for (const db::ScriptStatement& statement : statements) {
    std::istringstream words(statement.text);
    std::vector<std::string> w;
    for (std::string word; w.size() < 8 && words >> word;) w.push_back(word);
    size_t at = 0;
    if (w.size() < 3 || !SameText(w[at++], "CREATE")) continue;
    if (SameText(w[at], "UNLOGGED")) ++at;
    if (at >= w.size() || !SameText(w[at++], "TABLE")) continue;
    if (at + 2 < w.size() && SameText(w[at], "IF") && SameText(w[at + 1], "NOT") &&
        SameText(w[at + 2], "EXISTS"))
      at += 3;
    if (at >= w.size()) continue;
    std::string name = w[at].substr(0, w[at].find('('));
    if (!name.empty() && name.find_first_of(",'\"") == std::string::npos) tables.push_back(name);
  }
  return tables;
}

// On a database server the database exists before create: it refuses one
// that holds the schema's tables already, as it refuses a SQLite file that
// exists.
void RefuseExistingTables(db::Connection& connection, const Target& target,
                          const std::vector<db::ScriptStatement>& statements) {
  std::vector<std::string> tables = TablesMadeBy(statements);
  const char* existing_tables = db::OperatorSqlOf(connection).existing_tables;
  if (!existing_tables || tables.empty()) return;
  std::string names;
  for (const std::string& table : tables) names += (names.empty() ? "" : ",") + table;
  const std::string existing = db::Query(connection).LookupSql(existing_tables, {db::Param::Text(names)});
  if (!existing.empty())
    throw std::runtime_error("the database " + target.settings.Get("Initial Catalog") + " has the tables " + existing +
                             " already; upgrade brings it up to the schema, or drop them to start afresh");
}

int Create(const Target& target, const std::vector<std::string>& args) {
  if (args.size() > 1) throw UsageError("create takes at most one schema file");
  const Schema schema = SchemaOf(target, args);
  const std::vector<db::ScriptStatement>& statements = schema.statements;

  // The program never creates a database file; for SQLite the tool makes
  // the empty file that the schema then fills.
  std::string created;
  if (SameText(target.settings.Get("Provider"), "SQLite")) {
    std::string source = target.settings.Get("Data Source");
    std::string path = !source.empty() && source[0] == '/' ? source : target.base_dir + source;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) {
      struct stat info;
      if (stat(path.c_str(), &info) == 0) throw std::runtime_error(path + ": exists already; remove it to start afresh");
      throw std::runtime_error(path + ": cannot be created");
    }
    close(fd);
    created = path;
  }
  try {
    db::Connection connection;
    connection.SetConnectionString(target.connection_string);
    connection.OpenNew(target.base_dir);
    RefuseExistingTables(connection, target, statements);
    db::RunSchemaScript(connection, schema.name, statements);
  } catch (...) {
    if (!created.empty())
      for (const char* suffix : {"", "-wal", "-shm"}) std::remove((created + suffix).c_str());
    throw;
  }
  std::cout << "created the database from " << schema.name << " (" << statements.size() << " statements)\n";
  return 0;
}

// Counts what pages queued while the database was busy (hits during an
// import). A failure leaves them queued for the next run; the command goes
// on.
void FlushDeferredCalls(db::Connection& connection) {
  try {
    connection.FlushDeferredCalls();
  } catch (const std::exception& e) {
    std::cerr << "korvan-db: the hits queued while the database was busy are not counted yet: "
              << korvan_db::Shown(e.what()) << "\n";
  }
}

// An operator's connection: it waits for locks, counts queued hits first,
// and leaves no journal files behind when it closes (see Close below).
void OpenConnection(const Target& target, db::Connection& connection) {
  connection.SetConnectionString(target.connection_string);
  connection.Open(target.base_dir, db::Usage::Operator);
  FlushDeferredCalls(connection);
}

// Hits queued while the command held the database (a long import) are
// counted before the connection closes.
void CloseConnection(db::Connection& connection) {
  FlushDeferredCalls(connection);
  connection.Close();
}

// The schema creates only what is missing (IF NOT EXISTS, INSERT OR
// IGNORE) and fills the tables derived from others, so running it again
// brings an older database up to date.
int Upgrade(const Target& target, const std::vector<std::string>& args) {
  if (args.size() > 1) throw UsageError("upgrade takes at most one schema file");
  const Schema schema = SchemaOf(target, args);
  db::Connection connection;
  OpenConnection(target, connection);
  db::RunSchemaScript(connection, schema.name, schema.statements);
  CloseConnection(connection);
  std::cout << "upgraded the database from " << schema.name << "\n";
  return 0;
}

int Import(const Target& target, const std::vector<std::string>& args) {
  korvan_db::ImportOptions options;
  std::vector<std::string> paths;
  for (const std::string& arg : args) {
    if (arg == "--replace") options.replace = true;
    else if (arg.rfind("--", 0) == 0) throw UsageError("import has no option " + arg);
    else paths.push_back(arg);
  }
  if (paths.empty()) throw UsageError("import needs a file or folder");
  db::Connection connection;
  OpenConnection(target, connection);
  try {
    int total = 0;
    for (const auto& [file, rows] : korvan_db::ImportCatalogue(connection, paths, options)) {
      std::cout << file << ": " << rows << " rows\n";
      total += rows;
    }
    std::cout << "imported " << total << " rows\n";
  } catch (const korvan_db::ImportError& e) {
    std::cerr << korvan_db::Shown(e.what()) << "\nnothing was imported\n";
    CloseConnection(connection);
    return 1;
  }
  CloseConnection(connection);
  return 0;
}

int Client(const Target& target, const std::vector<std::string>& args) {
  korvan_db::ClientChange change;
  struct Flag {
    const char* name;
    std::optional<bool> korvan_db::ClientChange::*field;
  };
  const Flag flags[] = {
      {"disclaimer", &korvan_db::ClientChange::disclaimer}, {"logo", &korvan_db::ClientChange::logo},
      {"qqlogo", &korvan_db::ClientChange::qqlogo},         {"stylesheet", &korvan_db::ClientChange::stylesheet},
      {"trade", &korvan_db::ClientChange::show_trade},      {"retail", &korvan_db::ClientChange::show_retail},
      {"history", &korvan_db::ClientChange::show_history},
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw UsageError(arg + " needs a value");
      return args[++i];
    };
    if (arg == "--id") {
      change.id = korvan_db::ClientIdOption(value());
      continue;
    }
    if (arg == "--title") {
      change.title = value();
      continue;
    }
    if (arg == "--pages" || arg == "--lang" || arg == "--frame-ancestors") {
      std::optional<std::string> korvan_db::ClientChange::*option =
          arg == "--pages" ? &korvan_db::ClientChange::pages
          : arg == "--lang" ? &korvan_db::ClientChange::lang
                            : &korvan_db::ClientChange::frame_ancestors;
      change.*option = value();
      continue;
    }
    bool matched = false;
    for (const Flag& f : flags) {
      if (arg == std::string("--") + f.name) change.*(f.field) = true, matched = true;
      if (arg == std::string("--no-") + f.name) change.*(f.field) = false, matched = true;
    }
    if (matched) continue;
    if (arg.rfind("--", 0) == 0) throw UsageError("client has no option " + arg);
    if (!change.name.empty()) throw UsageError("client takes one name");
    change.name = arg;
  }
  if (change.name.empty()) throw UsageError("client needs a name");
  const std::string fault = korvan_db::ClientOptionFault(change);
  if (!fault.empty()) throw UsageError(korvan_db::Shown(fault));
  db::Connection connection;
  OpenConnection(target, connection);
  korvan_db::ClientResult result = korvan_db::SetClient(connection, change);
  CloseConnection(connection);
  std::cout << (result.added ? "added" : "updated") << " client " << result.id << " " << change.name << "\n";
  return 0;
}

// The counters as a table: the names as shown, cut when long, in a column
// as wide as the widest of them.
void PrintCounters(const std::vector<korvan_db::ClientCounter>& counters) {
  std::vector<std::string> names;
  size_t width = 4;
  for (const korvan_db::ClientCounter& c : counters) {
    names.push_back(korvan_db::ShownCut(c.name));
    width = std::max(width, korvan_db::Columns(names.back()));
  }
  std::printf("%6s  %s  %s\n", "ID", korvan_db::PaddedTo("Name", width).c_str(), "Hits");
  for (size_t i = 0; i < counters.size(); ++i)
    std::printf("%6d  %s  %s\n", counters[i].id, korvan_db::PaddedTo(names[i], width).c_str(),
                korvan_db::Shown(counters[i].hits).c_str());
}

int Counters(const Target& target, const std::vector<std::string>& args) {
  if (!args.empty()) throw UsageError("counters takes no arguments");
  db::Connection connection;
  OpenConnection(target, connection);
  std::vector<korvan_db::ClientCounter> counters = korvan_db::ReadCounters(connection);
  CloseConnection(connection);
  PrintCounters(counters);
  return 0;
}

// apikey's arguments: CLIENT [--list | --revoke ID].
struct ApiKeyArgs {
  std::string client;
  bool list = false;
  std::optional<int> revoke;
};

ApiKeyArgs ParseApiKeyArgs(const std::vector<std::string>& args) {
  ApiKeyArgs parsed;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--list") {
      parsed.list = true;
    } else if (arg == "--revoke") {
      const bool id = i + 1 < args.size() && !args[i + 1].empty() && args[i + 1].size() <= 9 &&
                      args[i + 1].find_first_not_of("0123456789") == std::string::npos;
      if (!id) throw UsageError("--revoke needs the id of a key (apikey CLIENT --list gives them)");
      parsed.revoke = StrToInt(args[++i]);
    } else if (arg.rfind("--", 0) == 0) {
      throw UsageError("apikey has no option " + arg);
    } else if (parsed.client.empty()) {
      parsed.client = arg;
    } else {
      throw UsageError("apikey takes one client");
    }
  }
  if (parsed.client.empty()) throw UsageError("apikey needs a client, by id or name");
  if (parsed.list && parsed.revoke) throw UsageError("apikey lists or revokes, not both");
  return parsed;
}

std::string ClientText(const korvan_db::ClientRef& client) {
  return "client " + std::to_string(client.id) + " (" + korvan_db::ShownCut(client.name) + ")";
}

void PrintApiKeys(const korvan_db::ClientRef& client, const std::vector<korvan_db::ApiKeyEntry>& keys) {
  for (const korvan_db::ApiKeyEntry& k : keys)
    std::printf("%6d  %s  %s  %s\n", k.id, k.start.c_str(), k.created.c_str(),
                k.revoked.empty() ? "in use" : ("revoked " + k.revoked).c_str());
  if (keys.empty()) std::cerr << "korvan-db: " << ClientText(client) << " has no API keys\n";
}

// The key goes to standard output alone, so that a script may take it
// (KEY=$(...)); it is in no other message, and the database keeps only its
// hash: this is the one time it can be had.
int PrintIssuedKey(const korvan_db::ClientRef& client, const korvan_db::IssuedKey& issued) {
  std::cout << issued.key << "\n" << std::flush;
  if (!std::cout) {
    std::cerr << "korvan-db: key " << issued.id << " of " << ClientText(client)
              << " could not be written out; revoke it (apikey " << client.id << " --revoke " << issued.id << ")\n";
    return 1;
  }
  std::cerr << "korvan-db: issued API key " << issued.id << " for " << ClientText(client)
            << "; the key, on standard output, is shown only this once and cannot be had again: keep it now\n";
  return 0;
}

int ApiKeyCommand(const Target& target, const std::vector<std::string>& args) {
  const ApiKeyArgs parsed = ParseApiKeyArgs(args);
  db::Connection connection;
  OpenConnection(target, connection);
  const korvan_db::ClientRef client = korvan_db::FindClient(connection, parsed.client);
  if (parsed.list) {
    std::vector<korvan_db::ApiKeyEntry> keys = korvan_db::ListApiKeys(connection, client);
    CloseConnection(connection);
    PrintApiKeys(client, keys);
    return 0;
  }
  if (parsed.revoke) {
    const std::string when = korvan_db::RevokeApiKey(connection, client, *parsed.revoke);
    CloseConnection(connection);
    std::cout << "revoked key " << *parsed.revoke << " of " << ClientText(client) << " at " << when << " UTC\n";
    return 0;
  }
  const korvan_db::IssuedKey issued = korvan_db::IssueApiKey(connection, client);
  CloseConnection(connection);
  return PrintIssuedKey(client, issued);
}

int ReportCommand(const Target& target, const std::vector<std::string>& args) {
  korvan_db::ReportOptions options;
  options.to = korvan_db::TodayUtc();
  bool csv = false;
  std::string html, from;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw UsageError(arg + " needs a value");
      return args[++i];
    };
    if (arg == "--from") from = value();
    else if (arg == "--to") options.to = value();
    else if (arg == "--csv") csv = true;
    else if (arg == "--html") html = value();
    else if (arg == "--by") {
      const std::string& by = value();
      if (by == "day") options.by = korvan_db::Grouping::Day;
      else if (by == "week") options.by = korvan_db::Grouping::Week;
      else if (by == "month") options.by = korvan_db::Grouping::Month;
      else throw UsageError("--by takes day, week or month");
    } else throw UsageError("report has no argument " + arg);
  }
  if (!korvan_db::IsDate(options.to)) throw UsageError("--to takes a date, YYYY-MM-DD");
  options.from = from.empty() ? korvan_db::MonthStartBefore(options.to, 11) : from;
  if (!korvan_db::IsDate(options.from)) throw UsageError("--from takes a date, YYYY-MM-DD");
  if (csv && !html.empty()) throw UsageError("report writes CSV or HTML, not both");
  db::Connection connection;
  OpenConnection(target, connection);
  korvan_db::Report report = korvan_db::ReadReport(connection, options);
  CloseConnection(connection);
  if (!html.empty()) {
    std::ofstream out(html, std::ios::binary);
    out << korvan_db::ReportHtml(report);
    if (!out.flush()) throw std::runtime_error(html + ": cannot be written");
    std::cout << "wrote " << html << "\n";
    return 0;
  }
  std::cout << (csv ? korvan_db::ReportCsv(report) : korvan_db::ReportText(report));
  return 0;
}

// The commands, in the order the usage lists them.
struct Command {
  const char* name;
  const char* usage;  // its lines of the usage text
  int (*run)(const Target& target, const std::vector<std::string>& args);
};

constexpr Command kCommands[] = {
    {"create",
     "  create [SCHEMA]            create the database from SCHEMA (default: the\n"
     "                             backend's schema, db/schema/sqlite.sql or\n"
     "                             db/schema/postgresql.sql, built into the tool);\n"
     "                             a PostgreSQL database must exist, without the\n"
     "                             schema's tables\n",
     Create},
    {"upgrade",
     "  upgrade [SCHEMA]           add what SCHEMA has and the database lacks (a\n"
     "                             database made by an earlier korvan-db), and\n"
     "                             keep the rest as it is\n",
     Upgrade},
    {"import",
     "  import [--replace] PATH... import catalogue CSV files, or every .csv file of\n"
     "                             a folder, in one transaction; --replace empties\n"
     "                             the tables of the given files first\n",
     Import},
    {"client",
     "  client NAME [OPTIONS]      add a client, or change the client of that name\n"
     "      --id N                 the client's id (changes that row, name included)\n"
     "      --title TEXT           the title shown above every page\n"
     "      --disclaimer, --logo, --qqlogo, --stylesheet, --trade, --retail\n"
     "                             set a flag; --no-disclaimer, --no-logo, ... clear it\n"
     "      --history              the accessible estimate shows the vehicle's value\n"
     "                             in each period as a chart and table (--no-history)\n"
     "      --pages accessible|classic\n"
     "                             the page set its visitors get (default classic)\n"
     "      --lang TAG             the language of its pages, such as en or de-CH\n"
     "      --frame-ancestors \"SOURCES\"\n"
     "                             the sites that may show its pages in a frame,\n"
     "                             blank-separated: 'self', https://dealer.example,\n"
     "                             https://*.dealer.example:8443, or 'none' alone;\n"
     "                             \"\" clears it (framed anywhere; docs/embed.md)\n",
     Client},
    {"counters", "  counters                   print every client's hit counter\n", Counters},
    {"apikey",
     "  apikey CLIENT              issue an API key for korvan-api to the client (by\n"
     "                             id or name): the key alone on standard output,\n"
     "                             shown only this once (the database keeps its hash)\n"
     "      --list                 the client's keys: id, start, created, in use or\n"
     "                             revoked\n"
     "      --revoke ID            revoke the client's key ID\n",
     ApiKeyCommand},
    {"report",
     "  report [OPTIONS]           hits per client from the hit history, with totals;\n"
     "                             days far above a client's usual level marked\n"
     "      --from DATE, --to DATE the period, YYYY-MM-DD, UTC (default: the last\n"
     "                             12 months, this one included, to today)\n"
     "      --by day|week|month    the rows (default month)\n"
     "      --csv                  as CSV, for spreadsheets\n"
     "      --html FILE            one self-contained page with a chart per client\n",
     ReportCommand},
};

std::string Usage() {
  std::string text = kUsageHead;
  for (const Command& command : kCommands) text += command.usage;
  return text + kCheckUsage;
}

// korvan-db check SITE_FOLDER [--user USER]: the one command that names a
// site folder rather than a database.
int Check(const std::vector<std::string>& args) {
  std::string folder, user = "www-data";
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--user") {
      if (i + 1 >= args.size()) throw UsageError("--user needs a user name");
      user = args[++i];
    } else if (args[i].rfind("--", 0) == 0) {
      throw UsageError("check has no option " + args[i]);
    } else if (folder.empty()) {
      folder = Absolute(args[i]);
    } else {
      throw UsageError("check takes one site folder");
    }
  }
  if (folder.empty()) throw UsageError("check needs the site folder");
  int problems = 0;
  for (const korvan_db::Finding& finding : korvan_db::CheckSite(folder, user)) {
    std::cout << (finding.fails_visitors ? "problem: " : "note: ") << korvan_db::Shown(finding.text) << "\n";
    problems += finding.fails_visitors;
  }
  if (problems == 0) std::cout << "ok: nothing here would fail a visitor\n";
  else std::cout << problems << " problem(s): a visitor would meet them\n";
  return problems == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::cout << Usage();
    return 0;
  }
  try {
    if (!args.empty() && args[0] == "check") return Check({args.begin() + 1, args.end()});
    if (args.size() < 2) throw UsageError("a database and a command are needed");
    Target target = TargetOf(args[0]);
    const std::string& command = args[1];
    std::vector<std::string> rest(args.begin() + 2, args.end());
    for (const Command& c : kCommands)
      if (command == c.name) return c.run(target, rest);
    throw UsageError("unknown command " + command);
  } catch (const UsageError& e) {
    std::cerr << "korvan-db: " << e.what() << "\n\n" << Usage();
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "korvan-db: " << korvan_db::Shown(e.what()) << "\n";
    return 1;
  }
}
