#include "tools/korvan_db/import/set_aside.h"

#include "db/operator_sql.h"
#include "tools/korvan_db/import/import_support.h"
#include "tools/korvan_db/import/published_makes.h"

namespace korvan_db {

namespace {

// Where the backend sets them aside (db::OperatorSql::set_aside). `whole`:
// the table is loaded from empty.
std::vector<SetAside> SetAsideIndexesAndTriggers(db::Query& query, const db::OperatorSql& dialect,
                                                 const std::string& table, const std::string& file, bool whole) {
  query.SetSql(dialect.set_aside);
  query.AddText(table);
  query.AddInteger(whole ? 1 : 0);
  query.AddText(kTriggerNames);
  query.Open();
  std::vector<SetAside> taken;
  for (query.First(); !query.Eof(); query.Next())
    taken.push_back({file, query.AsString("type"), query.AsString("name"), query.AsString("sql")});
  query.Close();
  for (const SetAside& item : taken) {
    std::string name = item.name;
    for (size_t at = 0; (at = name.find('"', at)) != std::string::npos; at += 2) name.insert(at, 1, '"');
    Exec(query, (item.type == "index" ? "DROP INDEX \"" : "DROP TRIGGER \"") + name + "\"");
  }
  return taken;
}

bool IsEmpty(db::Query& query, const std::string& table) {
  return query.LookupSql("SELECT 1 FROM " + table + " LIMIT 1", {}).empty();
}

}  // namespace

std::vector<SetAside> PrepareTables(db::Query& query, const db::OperatorSql& dialect,
                                    std::map<const FileKind*, std::string>& files, const ImportOptions& options,
                                    bool& emptied_feeding) {
  std::vector<SetAside> set_aside;
  for (const FileKind& kind : Kinds()) {
    if (!files.count(&kind)) continue;
    bool empty = IsEmpty(query, kind.table);
    if (dialect.set_aside) {
      std::vector<SetAside> taken =
          SetAsideIndexesAndTriggers(query, dialect, kind.table, files[&kind], options.replace || empty);
      set_aside.insert(set_aside.end(), taken.begin(), taken.end());
    }
    if (!options.replace) continue;
    Exec(query, std::string("DELETE FROM ") + kind.table);
    emptied_feeding = emptied_feeding || (!empty && FeedsPublished(kind.table));
  }
  return set_aside;
}

void PutBack(db::Query& query, const std::vector<SetAside>& set_aside) {
  for (const char* type : {"index", "trigger"})
    for (const SetAside& item : set_aside) {
      if (item.type != type) continue;
      try {
        Exec(query, item.sql);
      } catch (const std::exception& e) {
        Fail(item.file, 0, std::string("the ") + type + " " + item.name + " cannot be made again: " + e.what());
      }
    }
}

}  // namespace korvan_db
