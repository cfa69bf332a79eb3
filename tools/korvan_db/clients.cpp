#include "tools/korvan_db/clients.h"

#include "app/text.h"
#include "db/query.h"
#include "tools/korvan_db/transaction.h"

#include <stdexcept>

namespace korvan_db {

namespace {

struct Assignment {
  const char* column;
  bool is_text;
  std::string text;
  bool flag;
};

std::vector<Assignment> AssignmentsOf(const ClientChange& change) {
  std::vector<Assignment> out;
  auto flag = [&](const char* column, const std::optional<bool>& value) {
    if (value) out.push_back({column, false, {}, *value});
  };
  if (change.title) out.push_back({"Title", true, *change.title, false});
  flag("Disclaimer", change.disclaimer);
  flag("Logo", change.logo);
  flag("QQLogo", change.qqlogo);
  flag("StyleSheet", change.stylesheet);
  flag("ShowTrade", change.show_trade);
  flag("ShowRetail", change.show_retail);
  return out;
}

void Bind(db::Query& query, const Assignment& a) {
  if (a.is_text) query.AddText(a.text);
  else query.AddInteger(a.flag ? 1 : 0);
}

}  // namespace

ClientResult SetClient(db::Connection& connection, const Dialect& dialect, const ClientChange& change) {
  if (change.name.empty()) throw std::runtime_error("a client needs a name");
  // The name is also the name of the client's style sheet, logo and
  // disclaimer files.
  if (!IsPlainFileName(change.name))
    throw std::runtime_error("the client name '" + change.name +
                             "' is not a plain file name: it names the client's files, so it may hold no \"/\", "
                             "\"\\\", control character, nor be \".\" or \"..\"");
  // The look-up and the change are one: no other change of the row falls
  // between them.
  Transaction transaction(connection);
  db::Query query(connection);
  const std::string first = dialect.mark(1);
  if (change.id) {
    query.SetSql("SELECT ID FROM kv_Client WHERE ID = " + first);
    query.AddInteger(*change.id);
  } else {
    query.SetSql("SELECT ID FROM kv_Client WHERE Name = " + first);
    query.AddText(change.name);
  }
  query.Open();
  int rows = query.RecordCount();
  int existing = rows ? query.AsInteger("ID") : 0;
  query.Close();
  if (rows > 1)
    throw std::runtime_error("several clients are named '" + change.name + "'; give the one to change with --id");

  std::vector<Assignment> assignments = AssignmentsOf(change);
  ClientResult result;
  if (rows == 1) {
    // Parameter 1 is the id, 2 the name, then the changed columns.
    std::string sql = "UPDATE kv_Client SET Name = " + dialect.mark(2);
    for (size_t i = 0; i < assignments.size(); ++i)
      sql += std::string(", ") + assignments[i].column + " = " + dialect.mark(i + 3);
    query.SetSql(sql + " WHERE ID = " + first);
    query.AddInteger(existing);
    query.AddText(change.name);
    for (const Assignment& a : assignments) Bind(query, a);
    query.ExecSQL();
    transaction.Commit();
    result.id = existing;
    return result;
  }

  std::string columns = "Name";
  for (const Assignment& a : assignments) columns += std::string(", ") + a.column;
  if (change.id) columns += ", ID";
  query.SetSql("INSERT INTO kv_Client (" + columns + ") VALUES (" +
               Marks(dialect, 1 + assignments.size() + (change.id ? 1 : 0)) + ")");
  query.AddText(change.name);
  for (const Assignment& a : assignments) Bind(query, a);
  if (change.id) query.AddInteger(*change.id);
  query.ExecSQL();

  query.SetSql((change.id ? "SELECT ID FROM kv_Client WHERE ID = " : "SELECT max(ID) AS ID FROM kv_Client WHERE Name = ") +
               first);
  if (change.id) query.AddInteger(*change.id);
  else query.AddText(change.name);
  query.Open();
  result.id = query.AsInteger("ID");
  query.Close();
  transaction.Commit();
  result.added = true;
  return result;
}

std::vector<ClientCounter> ReadCounters(db::Connection& connection) {
  db::Query query(connection);
  query.SetSql("SELECT ID, Name, HitCount FROM kv_Client ORDER BY ID");
  query.Open();
  std::vector<ClientCounter> counters;
  for (query.First(); !query.Eof(); query.Next())
    counters.push_back({query.AsInteger("ID"), query.AsString("Name"), query.AsString("HitCount")});
  query.Close();
  return counters;
}

}  // namespace korvan_db
