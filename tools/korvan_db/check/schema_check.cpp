#include "tools/korvan_db/check/site_checker.h"

#include "base/text.h"
#include "db/connection.h"
#include "db/operator_sql.h"
#include "db/query.h"

#include <utility>

namespace korvan_db {

using Param = db::Param;

std::set<std::string> SiteCheck::CheckSchema(db::Connection& connection, const db::OperatorSql& dialect) {
  db::Query query(connection);
  std::set<std::string> usable;
  Role role;
  role.name = dialect.current_role ? query.LookupSql(dialect.current_role, {}) : "";
  role.grantee = RoleInGrant(role.name);
  const bool leads = SomeClientTakesLeads(connection, dialect);
  for (const db::TableUse& use : db::kTablesThePagesUse) {
    if (use.need == db::Need::Api && !api_) continue;
    CheckForbidden(query, dialect, use, role);
    if (use.need == db::Need::Leads && !leads) continue;
    if (CheckTable(query, dialect, use, role)) usable.insert(use.table);
  }
  // On SQLite, hits that pages queue while the database is busy take the
  // day they were made from this table; without it they take the day
  // they are run.
  if (SameText(provider_, "SQLite") && usable.count("kv_HitDay") &&
      query.LookupSql(dialect.table_exists, {Param::Text("kv_hit_queued_day")}) != "1")
    Note("hits queued while the database is busy are counted on the day they are run, not the day they were made: " +
         KorvanDbOnSite("upgrade") + " mends that");
  CheckProcedures(connection, query, dialect, role);
  CheckApiCounter(query, dialect, role);
  return usable;
}

bool SiteCheck::CheckTable(db::Query& query, const db::OperatorSql& dialect, const db::TableUse& use,
                           const Role& role) {
  const std::string upgrade = KorvanDbOnSite("upgrade");
  const std::string table =
      std::string("the table ") + use.table + (use.need == db::Need::Api ? " (korvan-api's client keys)" : "");
  if (query.LookupSql(dialect.table_exists, {Param::Text(use.table)}) != "1") {
    const std::string schema =
        role.name.empty() ? "" : query.LookupSql(dialect.unusable_schema, {Param::Text(use.table)});
    if (!schema.empty()) {
      if (unusable_schemas_.insert(schema).second)
        Problem("the database role " + role.name + " may not use the schema " + schema +
                ", which holds the tables the pages read (" + use.table + " for one): GRANT USAGE ON SCHEMA " +
                schema + " TO " + role.grantee);
    } else if (use.need == db::Need::History) {
      Note("the database keeps no hit history by day (korvan-db report): " + upgrade + " adds it");
    } else if (use.need == db::Need::Faster && SameText(provider_, "SQLite")) {
      Note("the database has no table of published makes, so the make list probes every make: " + upgrade +
           " makes it");
    } else {
      Problem(table + " is missing: " + upgrade);
    }
    return false;
  }
  std::vector<std::string> lacking;
  for (const std::string& column : SplitList(use.columns))
    if (query.LookupSql(dialect.column_exists, {Param::Text(use.table), Param::Text(column)}) != "1")
      lacking.push_back(column);
  if (!lacking.empty()) {
    Problem(table + " lacks one of its columns (" + JoinList(lacking) +
            "): korvan-db upgrade, or make the database afresh");
    return false;
  }
  const bool pages_write_it = use.need != db::Need::History || !dialect.history_as_owner ||
                              query.LookupSql(dialect.history_as_owner, {}) != "1";
  if (!dialect.column_privilege || !pages_write_it) return true;
  return CheckTablePrivileges(query, dialect, use, role);
}

bool SiteCheck::CheckTablePrivileges(db::Query& query, const db::OperatorSql& dialect, const db::TableUse& use,
                                     const Role& role) {
  const std::string upgrade = KorvanDbOnSite("upgrade");
  std::vector<std::pair<std::string, std::string>> needs = {{"SELECT", use.columns}};
  for (const std::string& write : SplitList(use.writes, ';')) {
    size_t space = write.find(' ');
    needs.push_back({write.substr(0, space), write.substr(space + 1)});
  }
  bool readable = true;
  for (const auto& [privilege, columns] : needs) {
    std::vector<std::string> denied;
    for (const std::string& column : SplitList(columns))
      if (query.LookupSql(dialect.column_privilege,
                          {Param::Text(use.table), Param::Text(column), Param::Text(privilege)}) != "1")
        denied.push_back(column);
    if (denied.empty()) continue;
    const bool reads = privilege == "SELECT";
    readable = readable && !reads;
    const std::string verb = reads ? "read" : privilege == "INSERT" ? "insert into" : "update";
    const std::string grant = "GRANT " + privilege + (privilege == "UPDATE" ? " (" + columns + ")" : std::string()) +
                              " ON " + use.table + " TO " + role.grantee;
    // The columns are named unless the whole table may not be read.
    const std::string which =
        !reads || denied.size() < SplitList(columns).size() ? " (" + JoinList(denied) + ")" : std::string();
    // Upgraded, the counter's trigger writes the history itself.
    const std::string fix = use.need == db::Need::History ? upgrade + ", or " + grant : grant;
    Problem("the database role " + role.name + " may not " + verb + " " + use.table + which + ", which " +
            (reads ? use.reader : "every estimate does, to count its hit") + ": " + fix);
  }
  return readable;
}

// The leads are the pages' to add, never to read back: a role that may
// read kv_Lead (by the default privileges of an older install, or a grant)
// holds every sealed lead, whoever takes leads today.
void SiteCheck::CheckForbidden(db::Query& query, const db::OperatorSql& dialect, const db::TableUse& use,
                               const Role& role) {
  if (!dialect.table_privilege || !*use.forbidden ||
      query.LookupSql(dialect.table_exists, {Param::Text(use.table)}) != "1")
    return;
  std::vector<std::string> held;
  for (const std::string& privilege : SplitList(use.forbidden, ';'))
    if (query.LookupSql(dialect.table_privilege, {Param::Text(use.table), Param::Text(privilege)}) == "1")
      held.push_back(privilege);
  if (held.empty()) return;
  Problem("the database role " + role.name + " may " + JoinList(held) + " on " + use.table +
          ", the sealed leads, which the pages may only add to: " + KorvanDbOnSite("upgrade") +
          " takes every other right away, or REVOKE " + JoinList(held) + " ON " + use.table + " FROM " + role.grantee);
}

void SiteCheck::CheckProcedures(db::Connection& connection, db::Query& query, const db::OperatorSql& dialect,
                                const Role& role) {
  struct Procedure {
    std::string name;
    const char* caller;  // nullptr for a function that the procedures call
  };
  std::vector<Procedure> procedures;
  for (const char* procedure : db::kPageProcedures) procedures.push_back({procedure, "the pages do"});
  if (api_)
    for (const char* procedure : db::kApiProcedures) procedures.push_back({procedure, "korvan-api does"});
  else if (SomeClientShowsHistory(connection, dialect))
    procedures.push_back({db::kHistoryProcedure, "the estimate does for the clients with History set"});
  if (dialect.helper_functions)
    for (const std::string& helper : SplitList(dialect.helper_functions)) procedures.push_back({helper, nullptr});
  // The procedures of a schema the role may not use are hidden from it
  // as its tables are: that finding stands for them.
  if (!unusable_schemas_.empty()) return;
  for (const auto& [procedure, caller] : procedures) {
    const bool called = caller != nullptr;
    const std::string what = (called ? "the procedure " : "the function ") + procedure;
    if (query.LookupSql(dialect.procedure_exists, {Param::Text(procedure)}) != "1") {
      Problem(what + (called ? "" : " (which the procedures call)") + " is missing: " + KorvanDbOnSite("upgrade"));
      continue;
    }
    if (!dialect.procedure_denied) continue;
    const std::string denied = query.LookupSql(dialect.procedure_denied, {Param::Text(procedure)});
    if (!denied.empty())
      Problem("the database role " + role.name + " may not run " + what + ", which " +
              (called ? caller : "the procedures do") + ": GRANT EXECUTE ON FUNCTION " + denied + " TO " +
              role.grantee);
  }
}

// korvan-api counts its estimates with a procedure of its own, so that the
// report can show its share; without it they are counted as the pages'
// are, and nothing fails.
void SiteCheck::CheckApiCounter(db::Query& query, const db::OperatorSql& dialect, const Role& role) {
  if (!api_ || !unusable_schemas_.empty()) return;
  if (query.LookupSql(dialect.procedure_exists, {Param::Text(db::kApiCounter)}) != "1") {
    Note(std::string("korvan-api's estimates are counted without telling them from the pages' (the procedure ") +
         db::kApiCounter + " is missing), so the report cannot show the API's share: " + KorvanDbOnSite("upgrade") +
         " adds it");
  } else if (dialect.procedure_denied) {
    const std::string denied = query.LookupSql(dialect.procedure_denied, {Param::Text(db::kApiCounter)});
    if (!denied.empty())
      Problem("the database role " + role.name + " may not run the procedure " + db::kApiCounter +
              ", which korvan-api does: GRANT EXECUTE ON FUNCTION " + denied + " TO " + role.grantee);
  }
}

}  // namespace korvan_db
