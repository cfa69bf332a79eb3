/*
 * Imports catalogue files into their tables inside one transaction and refreshes make_published
 * from what the rows touched. The paths are first matched to file kinds by name; then the tables
 * are prepared, the codes they hold are loaded into a Known, and the files go in following the
 * order of Kinds(), each adding to that Known so that later files can refer to its rows. Indexes
 * and triggers return and make_published is refreshed before the commit; planner statistics follow
 * after it.
 */
#include "tools/korvan_db/import/catalogue.h"

#include "db/operator_sql.h"
#include "db/query.h"
#include "db/transaction.h"
#include "tools/korvan_db/import/file_kinds.h"
#include "tools/korvan_db/import/import_file.h"
#include "tools/korvan_db/import/import_progress.h"
#include "tools/korvan_db/import/import_support.h"
#include "tools/korvan_db/import/published_makes.h"
#include "tools/korvan_db/import/set_aside.h"
#include "wizard/mileage.h"

#include <algorithm>
#include <dirent.h>
#include <iostream>
#include <map>
#include <sys/stat.h>

namespace korvan_db {

namespace {

std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsDirectory(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The files to import, by kind: each path is a catalogue file, or a folder
// whose .csv files are all catalogue files.
std::map<const FileKind*, std::string> Resolve(const std::vector<std::string>& paths) {
  std::vector<std::string> files;
  for (const std::string& path : paths) {
    if (!IsDirectory(path)) {
      files.push_back(path);
      continue;
    }
    DIR* dir = opendir(path.c_str());
    if (!dir) Fail(path, 0, "cannot be read");
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      // The match is case-sensitive, and a file named just .csv is passed over. Any other .csv
      // name that is not a catalogue file makes the import fail further down.
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".csv") == 0) names.push_back(name);
    }
    closedir(dir);
    // readdir gives names in no set order; sorting makes the same folder report the same fault
    // first on each run.
    std::sort(names.begin(), names.end());
    if (names.empty()) Fail(path, 0, "holds no .csv file");
    for (const std::string& name : names) files.push_back(path + (path.back() == '/' ? "" : "/") + name);
  }
  // Keyed by the address of the entry in Kinds(), which stays valid because that list is a static
  // that is never changed. The map's own order carries no meaning; the import walks Kinds()
  // instead.
  std::map<const FileKind*, std::string> chosen;
  for (const std::string& file : files) {
    const FileKind* kind = nullptr;
    for (const FileKind& k : Kinds())
      if (BaseName(file) == k.file) kind = &k;
    if (!kind) {
      std::string names;
      for (const std::string& n : CatalogueFileNames()) names += (names.empty() ? "" : ", ") + n;
      Fail(file, 0, "is not a catalogue file; the catalogue files are " + names);
    }
    if (chosen.count(kind)) Fail(file, 0, "is given twice (also as " + chosen[kind] + ")");
    chosen[kind] = file;
  }
  return chosen;
}

std::vector<std::string> Column0(db::Query& query, const std::string& sql) {
  query.SetSql(sql);
  query.Open();
  std::vector<std::string> values;
  for (query.First(); !query.Eof(); query.Next()) values.push_back(query.AsString(size_t{0}));
  query.Close();
  return values;
}

// Collects the codes already in the tables, so that a file can be imported alone and still refer
// to rows from an earlier import. The query is closed after each result because the same object
// runs the next statement.
Known LoadKnown(db::Query& query) {
  Known known;
  for (auto& v : Column0(query, "SELECT code FROM make")) known.makes.insert(v);
  query.SetSql("SELECT Make_Code, Code, Type_Code FROM VehicleModel");
  query.Open();
  for (query.First(); !query.Eof(); query.Next())
    known.models.insert(ModelKey(query.AsString("Make_Code"), query.AsString("Code"), query.AsString("Type_Code")));
  query.Close();
  query.SetSql("SELECT QQCode, Type_Code, Make_Code FROM Vehicle");
  query.Open();
  for (query.First(); !query.Eof(); query.Next())
    known.AddVehicle(query.AsString("QQCode"), query.AsString("Type_Code"), query.AsString("Make_Code"));
  query.Close();
  for (auto& v : Column0(query, "SELECT Publication_Code FROM PublicationSection")) known.sections.insert(v);
  return known;
}

// The estimate page preselects the band whose label holds "AVERAGE": every
// age group of a type needs one.
void CheckAverageBands(db::Query& query, const std::string& file) {
  query.SetSql("SELECT Type_Code, AgeFrom, AgeTo, Label FROM MileageBand ORDER BY Type_Code, AgeFrom, AgeTo");
  query.Open();
  // The rows come group by group; a group is settled at its last row.
  std::string group;
  bool preselects = false;
  for (; !query.Eof(); query.Next()) {
    const std::string this_group = "type " + query.AsString("Type_Code") + ", ages " + query.AsString("AgeFrom") +
                                   " to " + query.AsString("AgeTo");
    if (this_group != group) {
      // Leaving here keeps group at the one that lacks an average band, with preselects still
      // false. The test after the loop therefore serves both this case and the last group, which
      // no following row settles.
      if (!group.empty() && !preselects) break;
      group = this_group;
      preselects = false;
    }
    preselects = preselects || wizard::IsAverageBand(query.AsString("Label"));
  }
  query.Close();
  if (!group.empty() && !preselects) Fail(file, 0, "no band of " + group + " has AVERAGE in its label");
}

// Brings the planner's figures of the loaded tables, and of the one their
// triggers fill, up to date (db::OperatorSql::after_load), once committed.
void Analyse(db::Query& query, const db::OperatorSql& dialect, const std::map<const FileKind*, std::string>& files) {
  // make_published has no file of its own, so it is listed here whichever files were loaded.
  std::vector<std::string> tables = {"make_published"};
  for (const FileKind& kind : Kinds())
    if (files.count(&kind)) tables.emplace_back(kind.table);
  for (const std::string& table : tables) {
    try {
      Exec(query, dialect.after_load + table);
    } catch (const std::exception& e) {
      // The rows are in; only the planner's figures lag until the
      // server's own autovacuum gets to them.
      std::cerr << "korvan-db: " << dialect.after_load << table << " failed: " << e.what() << "\n";
    }
  }
}

}  // namespace

const std::vector<std::string>& CatalogueFileNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n;
    for (const FileKind& k : Kinds()) n.push_back(k.file);
    return n;
  }();
  return names;
}

std::vector<std::pair<std::string, int>> ImportCatalogue(db::Connection& connection,
                                                         const std::vector<std::string>& paths,
                                                         const ImportOptions& options) {
  const db::OperatorSql& dialect = db::OperatorSqlOf(connection);
  if (paths.empty()) throw ImportError("no catalogue file given");
  // Done before the database is touched, so a wrong path or a file given twice fails without any
  // statement having run.
  std::map<const FileKind*, std::string> files = Resolve(paths);

  db::Query query(connection);
  for (const std::string& sql : dialect.import_setup()) Exec(query, sql);
  db::Transaction transaction(connection);
  std::vector<std::pair<std::string, int>> counts;
  {
    // Comes before the tables are prepared, so that triggers honouring the setting skip their
    // upkeep for the emptying as well as for the new rows.
    SetPublishedUpkeepAside(query, dialect);
    bool emptied_feeding = false;  // a table that make_published is derived from was emptied
    std::vector<SetAside> set_aside = PrepareTables(query, dialect, files, options, emptied_feeding);
    // Must follow PrepareTables: codes read before a table is emptied would let new rows refer to
    // rows that are gone.
    Known known = LoadKnown(query);
    // The rows removed by emptying can no longer say which types and makes they belonged to, so
    // marking only the new rows would miss them.
    known.touched.everything = emptied_feeding;
    ImportProgress progress(stderr);
    // Kinds() puts makes before models and models before vehicles; a row's references are checked
    // against what is known so far, so this order has to hold.
    for (const FileKind& kind : Kinds()) {
      auto file = files.find(&kind);
      if (file == files.end()) continue;
      counts.emplace_back(file->second, ImportFile(query, dialect, kind, file->second, known, progress));
      if (std::string(kind.table) == "MileageBand") CheckAverageBands(query, file->second);
    }
    progress.Finishing("finishing: indexes, triggers and make_published");
    // This and the refresh run before the commit, so a failure in either undoes the loaded rows as
    // well.
    PutBack(query, set_aside);
    RefreshPublished(query, dialect, known.touched);
    transaction.Commit();
    progress.Clear();
  }
  if (dialect.after_load) Analyse(query, dialect, files);
  return counts;
}

}  // namespace korvan_db
