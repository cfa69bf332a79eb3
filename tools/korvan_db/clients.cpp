#include "tools/korvan_db/clients.h"

#include "base/text.h"
#include "db/operator_sql.h"
#include "db/query.h"
#include "tools/korvan_db/transaction.h"
#include "wizard/clients.h"
#include "wizard/page_options.h"

#include <stdexcept>

namespace korvan_db {

namespace {

struct Assignment {
  enum class Kind { Text, Flag, Null };
  const char* column;
  Kind kind;
  std::string text;
  bool flag;
};

std::vector<Assignment> AssignmentsOf(const ClientChange& change) {
  using Kind = Assignment::Kind;
  std::vector<Assignment> out;
  auto flag = [&](const char* column, const std::optional<bool>& value) {
    if (value) out.push_back({column, Kind::Flag, {}, *value});
  };
  auto text = [&](const char* column, const std::optional<std::string>& value) {
    if (value) out.push_back({column, Kind::Text, *value, false});
  };
  text("Title", change.title);
  text("Pages", change.pages);
  text("Lang", change.lang);
  // No sources is no rule: the column is cleared rather than left empty.
  if (change.frame_ancestors)
    out.push_back({"FrameAncestors", change.frame_ancestors->empty() ? Kind::Null : Kind::Text,
                   *change.frame_ancestors, false});
  flag("Disclaimer", change.disclaimer);
  flag("Logo", change.logo);
  flag("QQLogo", change.qqlogo);
  flag("StyleSheet", change.stylesheet);
  flag("ShowTrade", change.show_trade);
  flag("ShowRetail", change.show_retail);
  flag("History", change.show_history);
  return out;
}

void Bind(db::Query& query, const Assignment& a) {
  switch (a.kind) {
    case Assignment::Kind::Text: query.AddText(a.text); break;
    case Assignment::Kind::Flag: query.AddInteger(a.flag ? 1 : 0); break;
    case Assignment::Kind::Null: query.AddNull(); break;
  }
}

}  // namespace

std::string ClientOptionFault(const ClientChange& change) {
  if (change.pages && !wizard::PageSetOfName(*change.pages))
    return "--pages takes accessible or classic, not '" + *change.pages + "'";
  if (change.lang && !wizard::IsLanguageTag(*change.lang))
    return "--lang takes a language tag such as en or de-CH (letters, digits and hyphens, 1 to 35 characters, "
           "beginning with a letter), not '" + *change.lang + "'";
  if (change.frame_ancestors && !change.frame_ancestors->empty()) {
    const std::string fault = wizard::FrameAncestorsFault(*change.frame_ancestors);
    if (!fault.empty()) return "--frame-ancestors: " + fault;
  }
  return {};
}

ClientResult SetClient(db::Connection& connection, const ClientChange& change) {
  const db::OperatorSql& dialect = db::OperatorSqlOf(connection);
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
  const std::string first = dialect.Mark(1);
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
    std::string sql = "UPDATE kv_Client SET Name = " + dialect.Mark(2);
    for (size_t i = 0; i < assignments.size(); ++i)
      sql += std::string(", ") + assignments[i].column + " = " + dialect.Mark(i + 3);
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
               dialect.Marks(1 + assignments.size() + (change.id ? 1 : 0)) + ")");
  query.AddText(change.name);
  for (const Assignment& a : assignments) Bind(query, a);
  if (change.id) query.AddInteger(*change.id);
  query.ExecSQL();

  result.id = change.id ? *change.id
                        : StrToInt(query.LookupSql("SELECT max(ID) FROM kv_Client WHERE Name = " + first,
                                                   {db::Param::Text(change.name)}));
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

namespace {

bool IsDigits(const std::string& text) {
  return !text.empty() && text.size() <= 9 && text.find_first_not_of("0123456789") == std::string::npos;
}

std::vector<ClientRef> ClientsWhere(db::Connection& connection, const std::string& where, const std::string& text,
                                    std::optional<int> id) {
  db::Query query(connection);
  query.SetSql("SELECT ID, Name FROM kv_Client WHERE " + where + " ORDER BY ID");
  if (id) query.AddInteger(*id);
  else query.AddText(text);
  query.Open();
  std::vector<ClientRef> found;
  for (query.First(); !query.Eof(); query.Next()) found.push_back({query.AsInteger("ID"), query.AsString("Name")});
  query.Close();
  return found;
}

}  // namespace

ClientRef FindClient(db::Connection& connection, const std::string& given) {
  const db::OperatorSql& dialect = db::OperatorSqlOf(connection);
  if (IsDigits(given)) {
    std::vector<ClientRef> by_id = ClientsWhere(connection, "ID = " + dialect.Mark(1), {}, std::stoi(given));
    if (!by_id.empty()) return by_id.front();
  }
  std::vector<ClientRef> by_name = ClientsWhere(connection, "Name = " + dialect.Mark(1), given, std::nullopt);
  if (by_name.empty())
    throw std::runtime_error("there is no client '" + given + "' (by id or name): korvan-db counters lists them");
  if (by_name.size() > 1) {
    std::string ids;
    for (const ClientRef& c : by_name) ids += (ids.empty() ? "" : ", ") + std::to_string(c.id);
    throw std::runtime_error("several clients are named '" + given + "' (ids " + ids + "); name the one by its id");
  }
  return by_name.front();
}

}  // namespace korvan_db
